// A catalogue from a template database (a File Geodatabase or GeoPackage the
// planner picks, read by open_template without its features): every layer
// and table becomes a feature type by the mapping a counted layer goes
// through (K.inspect.typeFrom), from what the format declares alone. A
// preview with the counts comes before anything changes; the types then go
// into the catalogue as one step, in a new project or beside the types
// already there (codes the catalogue has are left as they are).
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { byId, confirmDialog } = K.dom;

  const SHOWN_SKIPPED = 5;

  let app = null;

  const isObject = value => value !== null && typeof value === 'object' && !Array.isArray(value);

  function baseName(path) {
    return path.replace(/[\\/]+$/, '').split(/[\\/]/).pop();
  }

  // open_template's answer: {cancelled} | {error} | {path, records}, the
  // records read as an inspection's are.
  function parseAnswer(answer) {
    let reply;
    try {
      reply = JSON.parse(answer);
    } catch (e) {
      reply = null;
    }
    if (!isObject(reply)) return { error: 'Програма повернула нерозбірну відповідь на вибір бази геоданих.' };
    if (reply.cancelled === true) return { cancelled: true };
    if (typeof reply.error === 'string') return { error: reply.error };
    if (!Array.isArray(reply.records)) return { error: 'Програма повернула неочікувану відповідь на вибір бази геоданих.' };
    return { path: typeof reply.path === 'string' ? reply.path : '', records: reply.records.map(K.inspect.record).filter(Boolean) };
  }

  // What the records would add to a catalogue holding codes: {types (the
  // draft's), counts: {types, attributes, lists, values}, present (codes
  // already there), failed ([{name, error}]), notes ([{name, note}]: what
  // reading a layer remarked, a field's missing domain say)}. A coded
  // domain shared by several fields counts as one list.
  function plan(records, codes) {
    const types = [];
    const present = [];
    const failed = [];
    const notes = [];
    const lists = new Map();
    const seen = new Set(codes);
    for (const record of records) {
      const name = record.layer || record.filename;
      if (record.error !== null) {
        failed.push({ name, error: record.error || 'невідома помилка' });
        continue;
      }
      // Schema records: nothing was read of the features.
      const type = K.inspect.typeFrom(record, { observed: false });
      if (record.note && record.note.trim()) notes.push({ name, note: record.note.trim() });
      if (seen.has(type.code)) {
        present.push(type.code);
        continue;
      }
      seen.add(type.code);
      types.push(type);
      type.attributes.forEach((attr, i) => {
        if (!attr.values.length) return;
        const domain = record.fields[i].domain;
        lists.set(domain.name ? 'name:' + domain.name : 'field:' + type.code + ':' + i, attr.values.length);
      });
    }
    const counts = {
      types: types.length,
      attributes: types.reduce((n, t) => n + t.attributes.length, 0),
      lists: lists.size,
      values: [...lists.values()].reduce((n, v) => n + v, 0),
    };
    return { types, counts, present, failed, notes };
  }

  function countsText(counts) {
    let line = K.words.count(counts.types, 'type') + ', ' + K.words.count(counts.attributes, 'attribute');
    if (counts.lists) {
      line += ', ' + K.words.count(counts.lists, 'code_list') + ' (' + K.words.count(counts.values, 'value') + ')';
    }
    return line;
  }

  function previewText(planned, adding) {
    const lines = [(adding ? 'До каталогу буде додано: ' : 'У новому проєкті буде: ') + countsText(planned.counts) + '.'];
    if (planned.present.length) {
      const shown = planned.present.slice(0, SHOWN_SKIPPED).join(', ');
      lines.push('Уже є в каталозі й залишаться як є: ' + K.words.count(planned.present.length, 'type') + ' (' + shown +
        (planned.present.length > SHOWN_SKIPPED ? ', …' : '') + ').');
    }
    if (planned.failed.length) {
      lines.push('Не прочитано: ' + K.words.count(planned.failed.length, 'layer') + '.');
      for (const f of planned.failed.slice(0, SHOWN_SKIPPED)) lines.push('«' + f.name + '»: ' + f.error);
    }
    if (planned.notes.length) {
      lines.push('Під час читання зауважено:');
      for (const n of planned.notes.slice(0, SHOWN_SKIPPED)) lines.push('«' + n.name + '»: ' + n.note);
      if (planned.notes.length > SHOWN_SKIPPED) lines.push('…');
    }
    return lines.join('\n');
  }

  function note(value) {
    byId('catalogue-note').textContent = value;
  }

  function showError(message) {
    app.showResult('error', K.dom.h('strong', { text: 'Базу геоданих не прочитано. ' }),
      K.dom.h('span', { class: 'result-message', id: 'template-message', text: message }));
  }

  // The planner's choice made into a plan they accepted: asks open_template,
  // shows the preview, and gives {planned, name} or null when nothing is to
  // change. adding: into this project's catalogue rather than a new one.
  async function pick(adding) {
    let reply;
    try {
      reply = parseAnswer(await app.call('open_template'));
    } catch (error) {
      reply = { error: app.errorText(error) };
    }
    if (reply.cancelled) return null;
    if (reply.error) {
      showError(reply.error);
      return null;
    }
    return preview(reply, adding);
  }

  async function preview(reply, adding) {
    const codes = adding ? app.draft().types.map(t => t.code.trim()) : [];
    const planned = plan(reply.records, codes);
    const name = baseName(reply.path) || 'база геоданих';
    if (planned.types.length === 0) {
      const why = planned.present.length ? 'усі її шари й таблиці вже є в каталозі.'
        : planned.failed.length ? planned.failed[0].error : 'у ній немає шарів чи таблиць.';
      note('З бази геоданих «' + name + '» нічого не додано: ' + why);
      if (!adding) showError('«' + name + '»: ' + why);
      return null;
    }
    const sure = await confirmDialog({
      title: (adding ? 'Додати з бази геоданих «' : 'Новий проєкт з бази геоданих «') + name + '»?',
      text: previewText(planned, adding),
      accept: adding ? 'Додати в каталог' : 'Створити проєкт',
    });
    return sure === true ? { planned, name } : null;
  }

  // Puts the accepted types into the catalogue, as one step of history.
  function apply(accepted) {
    const types = accepted.planned.types;
    app.selectTab('tab-catalogue');
    byId('type-filter').value = '';  // all the new types in sight
    K.catalogue.addTypes(types);
    note('Додано з бази геоданих «' + accepted.name + '»: ' + countsText(accepted.planned.counts) + '.');
    K.catalogue.reveal(types[0].id);
  }

  // "Додати з бази геоданих…" in the catalogue.
  function add() {
    return app.exclusive(async () => {
      const accepted = await pick(true);
      if (accepted) apply(accepted);
    });
  }

  function init(appApi) {
    app = appApi;
    byId('template-add').addEventListener('click', add);
  }

  K.template = { init, add, pick, apply, preview, parseAnswer, plan };
})(window.Kartavel);
