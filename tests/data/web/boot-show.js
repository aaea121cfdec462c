// Asks the core to show the main window once the page has painted.
requestAnimationFrame(function () {
  requestAnimationFrame(function () {
    var shell = window.__TAVRELON_SHELL__;
    if (window.__TAVRELON_IN_SHELL__ === true && shell && location.search.indexOf('display=1') === -1)
      shell.invoke('app_ready', {}).catch(function () {});
  });
});
