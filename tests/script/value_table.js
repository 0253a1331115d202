// Prints, for each value of a table, the value in the program's wire form
// (as the page's prelude classifies it) and what the script engine itself
// makes of it: ToInt32, ToUint32, ToBoolean and ToString. Strings go without
// their ToNumber, so that the program's own conversion of text is compared.
//
// Output: two lines per value: the wire JSON, then
// int32 <TAB> uint32 <TAB> boolean <TAB> text threw <TAB> text as a JSON string.
'use strict';

let nextFunctionId = 1;

function numberField(v) {
  let n;
  try {
    n = +v;
  } catch (e) {
    return null;
  }
  if (Number.isNaN(n)) return null;
  if (n === Infinity) return 'Infinity';
  if (n === -Infinity) return '-Infinity';
  if (Object.is(n, -0)) return '-0';
  return n;
}

function textOf(v) {
  try {
    return {t: String(v)};
  } catch (e) {
    return {t: '', e: true};
  }
}

function wire(v) {
  if (v === undefined) return {k: 'x'};
  switch (typeof v) {
    case 'number':
      if (Number.isInteger(v) && !Object.is(v, -0) && v >= -(2 ** 31) && v < 2 ** 31) return {k: 'i', v};
      if (Number.isInteger(v) && v >= 2 ** 31 && v < 2 ** 32) return {k: 'u', v};
      return Object.assign({k: 'o', v: 'number'}, textOf(v), {n: numberField(v)});
    case 'string':
      return {k: 's', v};
    case 'boolean':
      return {k: 'b', v};
    case 'function':
      return Object.assign({k: 'f', id: nextFunctionId++}, textOf(v), {n: numberField(v)});
    default:
      break;
  }
  if (Array.isArray(v)) return Object.assign({k: 'a', v: v.map(wire)}, textOf(v), {n: numberField(v)});
  const kind = v === null ? 'null' : typeof v === 'symbol' ? 'symbol' : typeof v === 'bigint' ? 'bigint' : 'object';
  return Object.assign({k: 'o', v: kind}, textOf(v), {n: numberField(v)});
}

function engine(f) {
  try {
    return f();
  } catch (e) {
    return 0;
  }
}

const values = [
  // numbers
  0, -0, 1, -1, 3.5, -3.5, 0.5, -0.5, 2147483647, -2147483648, 2147483648, 4294967295, 4294967296, 4294967297.5,
  -2147483649, -4294967295, 1e21, -1e21, 2 ** 53, 2 ** 53 + 2, 2 ** 64, 1e-7, NaN, Infinity, -Infinity, 0.1 + 0.2,
  // strings
  '', ' ', '12', ' 12 ', '\t\n12\u00a0', '\u2028 7 \ufeff', '\u3000-3\u2003', '12abc', 'abc', '0x1F', '0X1f',
  '0o17', '0O17', '0b101', '0B2', '-0x10', '+0x10', '0x', '+12', '-12.5e1', '.5', '5.', '.', 'e5', '1e', '1e+',
  '1e400', '-1e400', '1e-400', 'Infinity', '-Infinity', '+Infinity', 'infinity', '1_000', '\u0663',
  '4294967296', '2147483648', '-2147483649', '9007199254740993', '00012', '-0', '\u180e12', '\uff11\uff12',
  '0x7fffffffffffffffff', '1.7976931348623157e308', '12 34', '-', '+',
  // the rest
  true, false, undefined, null,
  [], [5], [1, 2], [[1], [2, 3]], [null, undefined, 1], ['a', true], [3.5], [' 7 '],
  {}, {toString() { return '7'; }}, {valueOf() { return 42; }, toString() { return 'x'; }},
  {toString() { throw new Error('no text'); }}, Symbol('s'), 10n, 0n, function f() {},
];

for (const v of values) {
  const text = textOf(v);
  console.log(JSON.stringify(wire(v)));
  console.log([engine(() => v | 0), engine(() => v >>> 0), Boolean(v), text.e === true, JSON.stringify(text.t)].join('\t'));
}
