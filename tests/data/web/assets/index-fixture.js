document.getElementById('root').textContent = 'The front end has not been built: run npm run build in web/.';
