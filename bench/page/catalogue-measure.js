/* Measures, inside the page, the costs that make a large catalogue feel
   slow: putting a project in place and showing it, one keystroke in a type
   field, in an attribute cell and in the project form, the draft save a
   keystroke leads to, and collapsing and expanding every card. Each time
   ends with a forced layout, so style and layout are counted, not only
   script. The runner passes the whole file as one line, so no line
   comments below this block. Returns milliseconds. */
async function measureCatalogue(typeCount, attrCount, rounds) {
  const K = window.Kartavel;
  while (document.body.getAttribute('data-state') !== 'ready') await new Promise(resolve => setTimeout(resolve, 20));
  const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const settle = () => new Promise(resolve => setTimeout(resolve, 400));
  const layout = () => document.body.getBoundingClientRect().height;
  const median = list => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const project = { meta: { city: 'Біла Церква' }, types: [] };
  for (let t = 0; t < typeCount; t += 1) {
    const attributes = [];
    for (let a = 0; a < attrCount; a += 1) {
      attributes.push({ memberName: 'атрибут_' + a, type: 'CharacterString', cardinality: '0..1', designation: 'Визначення атрибута ' + a + ' типу ' + t });
    }
    project.types.push({ code: 'T' + t, designation: 'Тип об\u2019єктів ' + t, typeName: 'Type' + t, geometry_type: 'GM_MultiSurface', uml_package: 'Пакет', dataset: 'набір', attributes });
  }
  document.getElementById('tab-catalogue').click();
  K.app.applyDraft(null);
  await frame();
  const result = {};

  let start = performance.now();
  K.app.applyDraft(project);
  layout();
  result.open_ms = performance.now() - start;
  const editable = () => { const c = document.querySelector('.type-card'); return c && c.querySelector('.type-fields input'); };
  while (!editable()) await new Promise(resolve => requestAnimationFrame(resolve));
  layout();
  result.open_ready_to_edit_ms = performance.now() - start;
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
    return { median: median(times), max: Math.max(...times) };
  }
  const middle = document.querySelectorAll('.type-card')[1];
  const typeInput = middle.querySelector('.type-fields input');
  const attrInput = middle.querySelector('.attrs input');
  const key1 = await keystrokes(typeInput);
  const key2 = await keystrokes(attrInput);
  start = performance.now();
  document.getElementById('undo').click();
  layout();
  result.undo_ms = performance.now() - start;
  document.getElementById('tab-meta').click();
  const key3 = await keystrokes(document.getElementById('meta-customer'));
  document.getElementById('tab-catalogue').click();
  result.key_type_field_ms = key1;
  result.key_attribute_ms = key2;
  result.key_project_form_ms = key3;

  start = performance.now();
  JSON.stringify(K.app.draft());
  result.draft_copy_ms = performance.now() - start;
  await settle();

  for (const [name, id] of [['collapse_all_ms', 'collapse-all'], ['expand_all_ms', 'expand-all']]) {
    start = performance.now();
    document.getElementById(id).click();
    layout();
    result[name] = performance.now() - start;
    await frame();
  }
  const ready = performance.getEntriesByName('kartavel-ready')[0];
  result.page_ready_ms = ready ? ready.startTime : null;
  for (const key of Object.keys(result)) {
    const v = result[key];
    if (typeof v === 'number') result[key] = Math.round(v * 10) / 10;
    else if (v) for (const k of Object.keys(v)) v[k] = Math.round(v[k] * 10) / 10;
  }
  await settle();
  return result;
}
