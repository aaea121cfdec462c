// Runs before the application code: lets the core show the hidden main window
// as soon as the start screen has painted. Kept as a file because the page
// policy admits no inline script.
(function () {
  var logo = document.getElementById('boot-logo');
  if (logo) {
    var hide = function () { logo.style.visibility = 'hidden'; };
    if (logo.complete && !logo.naturalWidth) hide();
    else logo.addEventListener('error', hide);
  }
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      var shell = window.__TAVRELON_SHELL__;
      var isDisplay = window.location.search.indexOf('display=1') !== -1;
      if (window.__TAVRELON_IN_SHELL__ === true && shell && !isDisplay) {
        try {
          Promise.resolve(shell.invoke('app_ready', {})).catch(function () {});
        } catch (e) {}
      }
      var fill = document.getElementById('boot-fill');
      if (fill && !fill.style.width) fill.style.width = '25%';
    });
  });
})();
