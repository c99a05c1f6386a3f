/* What the measuring scripts share. The runner (in-page.js) puts this
   before each measuring function and hands it the helpers as its first
   argument. Every time a helper takes ends with a forced layout, so style
   and layout are counted, not only script. The runner passes the whole
   file as one line, so no line comments below this block. */
function measuring() {
  const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
  const layout = () => document.body.getBoundingClientRect().height;
  const median = list => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const round = v => Math.round(v * 10) / 10;
  return {
    frame,
    layout,
    round,
    async ready() {
      while (document.body.getAttribute('data-state') !== 'ready') await pause(20);
    },
    /* Lets the draft's save and other deferred work finish between measurements. */
    settle: () => pause(400),
    /* Milliseconds one call of act takes, up to the layout after it. */
    time(act) {
      const start = performance.now();
      act();
      layout();
      return performance.now() - start;
    },
    /* rounds keystrokes typed at the end of input, one a frame: {median, max}. */
    async keystrokes(input, rounds) {
      input.focus();
      const times = [];
      for (let i = 0; i < rounds; i += 1) {
        const begin = performance.now();
        input.value += 'ж';
        input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'ж' }));
        layout();
        times.push(performance.now() - begin);
        await frame();
      }
      return { median: round(median(times)), max: round(Math.max(...times)) };
    },
    /* Waits until the first type card's fields can be typed into. */
    async firstCardEditable() {
      const editable = () => { const card = document.querySelector('.type-card'); return card && card.querySelector('.type-fields input'); };
      while (!editable()) await new Promise(resolve => requestAnimationFrame(resolve));
      layout();
    },
    /* The result with every time in milliseconds (a key ending in _ms) to a tenth. */
    rounded(result) {
      for (const key of Object.keys(result)) if (key.endsWith('_ms') && typeof result[key] === 'number') result[key] = round(result[key]);
      return result;
    },
  };
}
