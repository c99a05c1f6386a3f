// Keeps the planner's draft (and, under keys of their own, whatever else
// the page must not lose) where it outlives the page: in the program's own
// store when the shell offers one (a browser page's storage belongs to an
// address that changes from run to run), else in the page's IndexedDB.
// Both are on disk once a save completes, so an app restart loses nothing.
// Saves are debounced lightly and run one after another; the last one
// always wins.
// In IndexedDB, a database that cannot be opened (a kill while the engine
// first created it can leave such a file) is never deleted, since it might
// hold a real draft: writes go to a reserve database instead, and a load
// takes the newest draft of every database that opens.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const PRIMARY = 'kartavel';
  const RESERVE = 'kartavel-reserve';
  const STORE = 'drafts';
  const KEY = 'current';
  const SAVE_DELAY_MS = 250;

  // ---- the page's IndexedDB ------------------------------------------------

  const opened = new Map();  // name -> open database; a failed open is tried again
  let target = null;         // promise of the database writes go to

  // Opens a database; one that does not exist yet is made only when create
  // is set, else the answer is null, so a mere read leaves no empty one.
  async function openDb(name, create) {
    if (opened.has(name)) return opened.get(name);
    if (!window.indexedDB) throw new Error('Сховище IndexedDB недоступне');
    if (!create && !(await indexedDB.databases()).some(info => info.name === name)) return null;
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('Сховище зайняте іншою копією сторінки'));
    });
    opened.set(name, db);
    return db;
  }

  // Every database that opens; rejects with the first failure when none does.
  function openAll() {
    return Promise.allSettled([openDb(PRIMARY, true), openDb(RESERVE, false)]).then(results => {
      const dbs = results.filter(r => r.status === 'fulfilled' && r.value).map(r => r.value);
      if (dbs.length === 0) throw results[0].reason;
      return dbs;
    });
  }

  // The primary, or the reserve while the primary cannot be opened; the
  // choice holds for the session, so its saves all land in one database.
  function writable() {
    if (!target) {
      target = openDb(PRIMARY, true).catch(error => openDb(RESERVE, true).catch(() => { throw error; }));
      target.catch(() => { target = null; });
    }
    return target;
  }

  // Runs one transaction and resolves when it has completed (is durable).
  function transact(db, mode, work) {
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode, { durability: 'strict' });
      let result;
      const request = work(tx.objectStore(STORE));
      request.onsuccess = () => { result = request.result; };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('Запис перервано'));
    });
  }

  const pageStore = {
    // The newest record under key in any database that opens, or null.
    async get(key) {
      const dbs = await openAll();
      const records = await Promise.all(dbs.map(db => transact(db, 'readonly', store => store.get(key))));
      // ISO times of one format compare as text.
      return records.filter(Boolean).reduce((a, b) => (!a || b.saved > a.saved ? b : a), null);
    },
    put(key, record) {
      return writable().then(db => transact(db, 'readwrite', store => store.put(record, key)));
    },
    // The key goes from every database that opens, so no older copy comes back.
    drop(key) {
      return openAll().then(dbs => Promise.all(dbs.map(db => transact(db, 'readwrite', store => store.delete(key)))));
    },
  };

  // ---- the program's store: records as JSON texts ---------------------------

  // store_put and store_drop answer null, or {"error": M} when nothing changed.
  async function stored(answer) {
    const reply = await answer;
    if (reply === null || reply === undefined) return;
    let error;
    try {
      error = JSON.parse(reply).error;
    } catch (e) {
      error = null;
    }
    throw new Error(typeof error === 'string' ? error : 'Програма відповіла незрозуміло: ' + String(reply));
  }

  const programStore = {
    async get(key) {
      const text = await window.PageAPI.store_get(key);
      if (text === null || text === undefined) return null;
      try {
        return JSON.parse(text);
      } catch (e) {
        throw new Error('Збережену чернетку пошкоджено');
      }
    },
    async put(key, record) {
      return stored(window.PageAPI.store_put(key, JSON.stringify(record)));
    },
    async drop(key) {
      return stored(window.PageAPI.store_drop(key));
    },
  };

  // The one place the store is chosen: a shell that keeps drafts offers store_get.
  function backend() {
    const api = window.PageAPI;
    return api && typeof api.store_get === 'function' ? programStore : pageStore;
  }

  // ---- records under keys, wherever they are kept ---------------------------

  // The record under key, or null.
  function get(key) {
    return backend().get(key);
  }

  // Keeps a plain copy of value (JSON round trip: detached from live objects)
  // under key, stamped with the time so that the newest copy wins.
  function put(key, value) {
    const record = { version: 1, saved: new Date().toISOString(), ...JSON.parse(JSON.stringify(value)) };
    return backend().put(key, record);
  }

  function drop(key) {
    return backend().drop(key);
  }

  // The open project's record: {draft, project} (project as the page's
  // project module keeps it), or null.
  async function loadRecord() {
    const record = await get(KEY);
    return record && record.draft ? record : null;
  }

  async function load() {
    const record = await loadRecord();
    return record ? record.draft : null;
  }

  function write(draft, project) {
    return put(KEY, { draft, project: project || null });
  }

  function remove() {
    return drop(KEY);
  }

  // A saver that debounces change notices and reports its state through
  // onState('saving' | 'saved' | 'failed', error). getProject, when given,
  // says which project the draft belongs to; it is kept beside the draft.
  function createSaver(getDraft, onState, getProject) {
    let timer = null;
    let chain = Promise.resolve();

    function run(job) {
      // "Saved" only once the last queued write is done and none is waiting.
      const mine = chain = chain.then(job).then(
        () => { if (timer === null && chain === mine) onState('saved'); },
        error => onState('failed', error));
      return mine;
    }

    function flush() {
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      return run(() => write(getDraft(), getProject && getProject()));
    }

    return {
      changed() {
        onState('saving');
        if (timer !== null) clearTimeout(timer);
        timer = setTimeout(flush, SAVE_DELAY_MS);
      },
      flush,
      pending() { return timer !== null; },
      clear() {
        if (timer !== null) {
          clearTimeout(timer);
          timer = null;
        }
        return run(remove);
      },
      idle() { return chain; },
    };
  }

  K.store = { load, loadRecord, createSaver, get, put, drop };
})(window.Kartavel);
