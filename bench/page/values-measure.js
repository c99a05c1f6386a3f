/* Measures, inside the page, an attribute with a long list of values in a
   catalogue of other types: opening the list, a keystroke in a value near
   the top and near the end, a keystroke in the attribute's own row, one
   undo, and adding, moving, removing and pasting values. Each time ends
   with a forced layout, so style and layout are counted, not only script.
   The runner passes the whole file as one line, so no line comments below
   this block. Returns milliseconds. */
async function measureValues(valueCount, typeCount, attrCount, rounds) {
  const K = window.Kartavel;
  while (document.body.getAttribute('data-state') !== 'ready') await new Promise(resolve => setTimeout(resolve, 20));
  const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const settle = () => new Promise(resolve => setTimeout(resolve, 400));
  const layout = () => document.body.getBoundingClientRect().height;
  const median = list => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const round = v => Math.round(v * 10) / 10;
  const values = [];
  for (let v = 0; v < valueCount; v += 1) {
    values.push({ code: String(v + 1).padStart(4, '0'), label: 'Значення переліку ' + (v + 1), definition: 'Визначення значення ' + (v + 1) });
  }
  const project = { meta: { city: 'Житомир' }, types: [] };
  for (let t = 0; t < typeCount; t += 1) {
    const attributes = [];
    for (let a = 0; a < attrCount; a += 1) {
      attributes.push({ memberName: 'атрибут_' + a, type: 'CharacterString', length: '50', cardinality: '0..1', designation: 'Визначення ' + a,
        values: t === 0 && a === 0 ? values : [] });
    }
    project.types.push({ code: 'T' + t, designation: 'Тип ' + t, typeName: 'Type' + t, geometry_type: 'GM_MultiSurface', attributes });
  }
  document.getElementById('tab-catalogue').click();
  K.app.applyDraft(project);
  const card = () => document.querySelector('.type-card');
  while (!(card() && card().querySelector('.values-toggle'))) await frame();
  await settle();
  const result = { values: valueCount };

  let start = performance.now();
  card().querySelector('.values-toggle').click();
  layout();
  result.open_list_ms = performance.now() - start;
  await settle();

  async function keystrokes(input) {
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
  }
  const valueInput = (i, field) => document.querySelector('[data-fkey="' + CSS.escape(K.app.draft().types[0].attributes[0].id + ':v' + i + ':' + field) + '"]');
  result.key_value_first_ms = await keystrokes(valueInput(0, 'label'));
  const lastChunk = card().querySelector('.values-chunk:last-child');
  lastChunk.scrollIntoView();
  while (!valueInput(valueCount - 10, 'label')) await frame();
  await settle();
  result.key_value_last_ms = await keystrokes(valueInput(valueCount - 10, 'label'));
  card().scrollIntoView();
  await settle();
  result.key_attribute_ms = await keystrokes(card().querySelector('tr[data-attr-id] [data-fkey$=":designation"]'));
  await settle();

  start = performance.now();
  document.getElementById('undo').click();
  layout();
  result.undo_ms = performance.now() - start;
  await settle();

  const timed = async (name, act) => {
    const begin = performance.now();
    act();
    layout();
    result[name] = performance.now() - begin;
    await settle();
  };
  await timed('add_value_ms', () => card().querySelector('[data-fkey$=":add-value"]').click());
  card().scrollIntoView();
  await settle();
  await timed('move_value_ms', () => valueInput(1, 'code').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', altKey: true, bubbles: true, cancelable: true })));
  await timed('remove_first_value_ms', () => valueInput(0, 'remove').click());
  const rows = [];
  for (let r = 0; r < 100; r += 1) rows.push('N' + r + '\tВставлене ' + r + '\tз таблиці');
  await timed('paste_100_rows_ms', () => {
    const data = new DataTransfer();
    data.setData('text/plain', rows.join('\r\n'));
    valueInput(0, 'code').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  start = performance.now();
  JSON.stringify(K.app.draft());
  result.draft_copy_ms = performance.now() - start;
  for (const key of Object.keys(result)) if (typeof result[key] === 'number' && key.endsWith('_ms')) result[key] = round(result[key]);
  result.rows_made = document.querySelectorAll('.values-row[data-value-index]').length;
  await settle();
  return result;
}
