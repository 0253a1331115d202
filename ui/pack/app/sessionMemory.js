// What the page keeps for the rest of the program's session, beyond a
// reload of the page (a change of language draws it anew) but not into the
// next run: what a dialog was last given, say. Kept in the page's session
// storage; without one, nothing is kept.

const PREFIX = 'zan-carvester.';

// The value kept under name, or undefined.
export function sessionValue(name) {
  try {
    return JSON.parse(sessionStorage.getItem(PREFIX + name)) ?? undefined;
  } catch (error) {
    return undefined;
  }
}

export function keepForSession(name, value) {
  try {
    sessionStorage.setItem(PREFIX + name, JSON.stringify(value));
  } catch (error) {
    // No session storage (or it is full): the value is not kept.
  }
}
