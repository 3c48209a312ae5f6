// Lets hub pages tell the desktop application from a browser.
document.documentElement.classList.add('velmora-desktop');
