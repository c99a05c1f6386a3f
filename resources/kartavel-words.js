// Words that the page and the program both write, kept in one place: the
// forms of counted words, chosen by the Ukrainian plural rules (the page's
// Intl.PluralRules, the program's ICU), and the Ukrainian names of codes the
// planner picks from lists. The program's build embeds the object between
// the two marker comments, so it stays plain JSON: double quotes, no
// comments, no trailing commas.
'use strict';
window.Kartavel = window.Kartavel || {};

window.Kartavel.WORDS = /* words */ {
  "counted": {
    "attribute": {"one": "атрибут", "few": "атрибути", "many": "атрибутів", "other": "атрибута"},
    "cell": {"one": "клітинка", "few": "клітинки", "many": "клітинок", "other": "клітинки"},
    "character": {"one": "символ", "few": "символи", "many": "символів", "other": "символу"},
    "code_list": {"one": "перелік значень", "few": "переліки значень", "many": "переліків значень", "other": "переліку значень"},
    "error": {"one": "помилка", "few": "помилки", "many": "помилок", "other": "помилки"},
    "feature": {"one": "об'єкт", "few": "об'єкти", "many": "об'єктів", "other": "об'єкта"},
    "feature_locative": {"one": "об'єкті", "few": "об'єктах", "many": "об'єктах", "other": "об'єкта"},
    "file": {"one": "файл", "few": "файли", "many": "файлів", "other": "файлу"},
    "finding": {"one": "зауваження", "few": "зауваження", "many": "зауважень", "other": "зауваження"},
    "layer": {"one": "шар", "few": "шари", "many": "шарів", "other": "шару"},
    "line": {"one": "рядок", "few": "рядки", "many": "рядків", "other": "рядка"},
    "type": {"one": "тип", "few": "типи", "many": "типів", "other": "типу"},
    "value": {"one": "значення", "few": "значення", "many": "значень", "other": "значення"}
  },
  "check_kind": {
    "geometry": "геометрія",
    "missing_attribute": "немає атрибута",
    "extra_field": "зайве поле",
    "value_type": "тип значення",
    "cardinality": "кратність",
    "text_length": "довжина тексту",
    "listed_value": "значення не з переліку",
    "range": "значення поза діапазоном",
    "crs": "система координат",
    "unmatched_type": "тип без шару",
    "unmatched_layer": "шар без типу",
    "unreadable_layer": "шар не прочитано"
  },
  "maintenance_frequency": {
    "continual": "безперервно",
    "daily": "щодня",
    "weekly": "щотижня",
    "fortnightly": "раз на два тижні",
    "monthly": "щомісяця",
    "quarterly": "щокварталу",
    "biannually": "двічі на рік",
    "annually": "щороку",
    "asNeeded": "за потреби",
    "irregular": "нерегулярно",
    "notPlanned": "не заплановано",
    "unknown": "невідомо"
  }
} /* end of words */;

(function (K) {
  const rules = new Intl.PluralRules('uk');

  // The form of a counted word for n: "значень" for 5.
  function form(n, key) {
    const forms = K.WORDS.counted[key];
    if (!forms) throw new Error('Невідоме слово для лічби: ' + key);
    return forms[rules.select(n)] || forms.many;
  }

  // n and its word: "364 значення".
  function count(n, key) {
    return n + ' ' + form(n, key);
  }

  // The Ukrainian name of a code in one of the lists; undefined when unknown.
  function label(list, code) {
    const names = K.WORDS[list];
    return names && Object.prototype.hasOwnProperty.call(names, code) ? names[code] : undefined;
  }

  K.words = { form, count, label };
})(window.Kartavel);
