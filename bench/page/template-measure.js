/* Measures, inside the page, a template database becoming a catalogue once
   its dialog has closed: open_template's answer (synthetic records of
   layerCount layers with fieldCount fields in all, domainCount coded
   domains of valuesPerDomain values, each used by two fields) read and
   previewed, then, once the preview is accepted, the types put in place
   until the first of them can be typed into. The accepting click itself is
   left out. With prepare, only makes the answer, so that the measuring call
   does nothing else. m is the runner's helpers (measuring.js). The runner
   passes the whole file as one line, so no line comments below this block.
   Returns milliseconds. */
async function measureTemplate(m, layerCount, fieldCount, domainCount, valuesPerDomain, prepare) {
  const K = window.Kartavel;
  await m.ready();
  const domains = [];
  for (let d = 0; d < domainCount; d += 1) {
    const values = [];
    for (let v = 0; v < valuesPerDomain; v += 1) values.push({ code: String(v + 1).padStart(2, '0'), label: 'Класифікатор ' + d + ', значення ' + v });
    domains.push({ name: 'D_' + d, description: 'Домен ' + d, kind: 'coded', values });
  }
  const records = [];
  let coded = 0;
  for (let l = 0; l < layerCount; l += 1) {
    const fields = [];
    const from = Math.floor(l * fieldCount / layerCount);
    const to = Math.floor((l + 1) * fieldCount / layerCount);
    for (let f = from; f < to; f += 1) {
      const domain = coded < domainCount * 2 && f % Math.max(1, Math.floor(fieldCount / (domainCount * 2))) === 0 ? domains[coded++ % domainCount] : null;
      fields.push({ name: 'FIELD_' + f, alias: 'Поле ' + f, type: domain || f % 3 ? 'CharacterString' : 'Integer', ogr_type: 'String',
        width: domain || f % 3 ? 50 : 0, precision: 0, nullable: f % 2 === 0, domain });
    }
    records.push({ path: '/data/template.gdb', filename: 'template.gdb', layer: 'LAYER_' + l, alias: 'Шар ' + l, driver: 'OpenFileGDB',
      feature_count: null, geometry_type: l % 10 ? 'MultiPolygon' : 'None', gm_type: l % 10 ? 'GM_MultiSurface' : '\u2014',
      crs_name: null, epsg: null, extent: null, extent_wgs84: null, encoding: null, fields, error: null });
  }
  if (prepare) {
    window.templateAnswer = JSON.stringify({ path: '/data/template.gdb', records });
    document.getElementById('tab-catalogue').click();
    K.app.applyDraft(null);
    await m.settle();
    return null;
  }
  const answer = window.templateAnswer;
  const result = { answer_bytes: answer.length };

  let pending;
  result.preview_ms = m.time(() => { pending = K.template.preview(K.template.parseAnswer(answer), true); });
  result.preview = document.getElementById('confirm-text').textContent;
  document.getElementById('confirm-ok').click();
  const accepted = await pending;
  const start = performance.now();
  result.put_in_place_ms = m.time(() => K.template.apply(accepted));
  await m.firstCardEditable();
  result.editable_ms = performance.now() - start;
  result.total_ms = result.preview_ms + result.editable_ms;
  result.types = K.app.draft().types.length;
  return m.rounded(result);
}
