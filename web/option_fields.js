// The fields of the options form, made from the library's option table (brelvane.options): each
// option with a place on the page gets its field in the part of the form of its group, labelled
// in plain words, with its range and default from the library and the option's word on the
// command line as a hint; and the presets that set several at once.

function element(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(properties)) {
    if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

const flagOf = (option) => element('span', { class: 'flag', text: option.word });

// The option's word on the command line, as a hint after the plain words.
function commandLine(option, turnsOff = false) {
  return [' (command line: ', flagOf(option), turnsOff ? ' turns it off)' : ')'];
}

// A flag is shown as its library field: checked for a field that is on by default, whose word
// turns it off.
function flagField(option) {
  const { id, label } = option.page;
  const input = element('input', { id, name: option.key, type: 'checkbox' });
  input.checked = option.default === true;
  const words = [label, element('span', { class: 'hint' }, commandLine(option, option.default === true))];
  return element('div', { class: 'field check' }, [input, element('label', { for: id }, words)]);
}

// The range of a number, and what an empty field gives where 0 keeps the default.
function rangeText(option) {
  const keeps = option.zero === 'keepsDefault' ? ` Empty: ${option.default}.` : option.zero === 'none' ? ' Empty: none.' : '';
  return `From ${option.lowest} to ${option.highest}.${keeps}`;
}

function valueField(option) {
  const { id, label, hint } = option.page;
  const hintId = `${id}-hint`;
  const number = option.kind === 'wholeNumber' || option.kind === 'decimalNumber';
  const attributes = { id, name: option.key ?? id, 'aria-describedby': hintId };
  if (number) {
    Object.assign(attributes, {
      type: 'number',
      inputmode: option.kind === 'wholeNumber' ? 'numeric' : 'decimal',
      step: option.kind === 'wholeNumber' ? '1' : 'any',
      min: String(option.zero === 'keepsDefault' ? 0 : option.lowest),
      max: String(option.highest),
    });
    if (option.zero === 'none') attributes.placeholder = 'none';
  } else {
    attributes.type = option.kind === 'path' ? 'file' : 'text';
  }
  const input = element('input', attributes);
  if (number && option.default !== 0) input.value = String(option.default);
  const words = number ? [element('span', { 'data-range': option.key, text: rangeText(option) })] : [];
  if (hint !== '') words.push(number ? ` ${hint}` : hint);
  words.push(...commandLine(option));
  return element('div', { class: 'field' }, [element('label', { for: id }, [label]), input, element('p', { id: hintId, class: 'hint' }, words)]);
}

// Fills each part of `form` (an element with data-group) with the fields of its options.
export function makeOptionFields(form, options) {
  for (const part of form.querySelectorAll('[data-group]')) {
    const shown = options.filter((option) => option.page?.group === part.dataset.group);
    // Numbers and texts first, then the flags, then the files, each in the table's order.
    const rank = (option) => (option.kind === 'flag' ? 1 : option.kind === 'path' ? 2 : 0);
    const ordered = [0, 1, 2].flatMap((place) => shown.filter((option) => rank(option) === place));
    part.replaceChildren(...ordered.map((option) => (option.kind === 'flag' ? flagField(option) : valueField(option))));
  }
}

// What the form's fields hold for the library's options: a flag as checked or not, any other
// value as its text.
export function readOptionFields(form, options) {
  const fields = {};
  for (const option of options) {
    if (option.page === null || option.key === null) continue;
    const field = form.elements[option.key];
    fields[option.key] = option.kind === 'flag' ? field.checked : field.value;
  }
  return fields;
}

// The presets: what each sets, by the options' keys (the others keep their defaults).
//   engines: the music as most players of the games heard it (an OPL2 card), in MIDI files
//            that play the whole song and say where it loops;
//   modern:  MIDI files that set up every channel first and mark the loop, the OPL3's sound.
const presets = {
  engines: { opl2: true, loop: true },
  modern: { loop: true, setupChannels: true },
  defaults: {},
};

// Sets the fields of `form` to preset `name`, over the library's defaults.
export function applyPreset(form, options, name) {
  const values = presets[name] ?? {};
  for (const option of options) {
    if (option.page === null || option.key === null || option.kind === 'path') continue;
    const field = form.elements[option.key];
    const value = option.key in values ? values[option.key] : option.default;
    if (option.kind === 'flag') field.checked = value === true;
    else field.value = value === 0 || value === null ? '' : String(value);
  }
}
