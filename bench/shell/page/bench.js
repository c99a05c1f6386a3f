// Tells the benchmark that the page is up: the bridge's open_file reaches
// the stand-in opener the benchmark puts first on PATH.
window.addEventListener('load', () => { PageAPI.open_file('loaded'); });
