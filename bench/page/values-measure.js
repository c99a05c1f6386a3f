/* Measures, inside the page, an attribute with a long list of values in a
   catalogue of other types: opening the list, a keystroke in a value near
   the top and near the end, a keystroke in the attribute's own row, one
   undo, and adding, moving, removing and pasting values. m is the runner's
   helpers (measuring.js). The runner passes the whole file as one line, so
   no line comments below this block. Returns milliseconds. */
async function measureValues(m, valueCount, typeCount, attrCount, rounds) {
  const K = window.Kartavel;
  await m.ready();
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
  while (!(card() && card().querySelector('.values-toggle'))) await m.frame();
  await m.settle();
  const result = { values: valueCount };
  const timed = async (name, act) => {
    result[name] = m.time(act);
    await m.settle();
  };

  await timed('open_list_ms', () => card().querySelector('.values-toggle').click());
  const valueInput = (i, field) => document.querySelector('[data-fkey="' + CSS.escape(K.app.draft().types[0].attributes[0].id + ':v' + i + ':' + field) + '"]');
  result.key_value_first_ms = await m.keystrokes(valueInput(0, 'label'), rounds);
  card().querySelector('.values-chunk:last-child').scrollIntoView();
  while (!valueInput(valueCount - 10, 'label')) await m.frame();
  await m.settle();
  result.key_value_last_ms = await m.keystrokes(valueInput(valueCount - 10, 'label'), rounds);
  card().scrollIntoView();
  await m.settle();
  result.key_attribute_ms = await m.keystrokes(card().querySelector('tr[data-attr-id] [data-fkey$=":designation"]'), rounds);
  await m.settle();

  await timed('undo_ms', () => document.getElementById('undo').click());
  await timed('add_value_ms', () => card().querySelector('[data-fkey$=":add-value"]').click());
  card().scrollIntoView();
  await m.settle();
  await timed('move_value_ms', () => valueInput(1, 'code').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', altKey: true, bubbles: true, cancelable: true })));
  await timed('remove_first_value_ms', () => valueInput(0, 'remove').click());
  const rows = [];
  for (let r = 0; r < 100; r += 1) rows.push('N' + r + '\tВставлене ' + r + '\tз таблиці');
  await timed('paste_100_rows_ms', () => {
    const data = new DataTransfer();
    data.setData('text/plain', rows.join('\r\n'));
    valueInput(0, 'code').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  result.draft_copy_ms = m.time(() => JSON.stringify(K.app.draft()));
  result.rows_made = document.querySelectorAll('.values-row[data-value-index]').length;
  await m.settle();
  return m.rounded(result);
}
