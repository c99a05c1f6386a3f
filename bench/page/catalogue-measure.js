/* Measures, inside the page, the costs that make a large catalogue feel
   slow: putting a project in place and showing it, one keystroke in a type
   field, in an attribute cell and in the project form, the draft save a
   keystroke leads to, and collapsing and expanding every card. m is the
   runner's helpers (measuring.js). The runner passes the whole file as one
   line, so no line comments below this block. Returns milliseconds. */
async function measureCatalogue(m, typeCount, attrCount, rounds) {
  const K = window.Kartavel;
  await m.ready();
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
  await m.frame();
  const result = {};

  const start = performance.now();
  result.open_ms = m.time(() => K.app.applyDraft(project));
  await m.firstCardEditable();
  result.open_ready_to_edit_ms = performance.now() - start;
  await m.settle();

  const middle = document.querySelectorAll('.type-card')[1];
  const typeField = await m.keystrokes(middle.querySelector('.type-fields input'), rounds);
  const attribute = await m.keystrokes(middle.querySelector('.attrs input'), rounds);
  result.undo_ms = m.time(() => document.getElementById('undo').click());
  document.getElementById('tab-meta').click();
  const projectForm = await m.keystrokes(document.getElementById('meta-customer'), rounds);
  document.getElementById('tab-catalogue').click();
  result.key_type_field_ms = typeField;
  result.key_attribute_ms = attribute;
  result.key_project_form_ms = projectForm;

  result.draft_copy_ms = m.time(() => JSON.stringify(K.app.draft()));
  await m.settle();

  for (const [name, id] of [['collapse_all_ms', 'collapse-all'], ['expand_all_ms', 'expand-all']]) {
    result[name] = m.time(() => document.getElementById(id).click());
    await m.frame();
  }
  const ready = performance.getEntriesByName('kartavel-ready')[0];
  result.page_ready_ms = ready ? ready.startTime : null;
  await m.settle();
  return m.rounded(result);
}
