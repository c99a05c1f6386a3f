// A control that asks for a new window, as careless page code might.
document.addEventListener('DOMContentLoaded', () => {
  document.getElementById('popup').addEventListener('click', () => {
    window.popupResult = window.open('https://example.org/', '_blank');
  });
});
