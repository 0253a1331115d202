/*
 * Checks a new, already sanitised entry name and encodes it. The caller's field is assigned only
 * on success, so a refused name leaves it untouched and puts the reason in why.
 */
#include "formats/edit/NewEntryName.h"

#include "formats/reason/FormatReasons.h"

bool MakeNewEntryName(std::u16string_view name, VroNameForm form, VroNameField& field, std::string& why) {
  if (name.empty()) {
    why = Reason(reasons::kEntryNameEmpty);
    return false;
  }
  if (name.front() == u'\a') {
    why = Reason(reasons::kEntryNameStartsWithBell);
    return false;
  }
  VroNameField made;
  if (!EncodeEntryName(name, form, made, &why)) return false;
  // The limit counts code-page bytes after encoding, not characters, so 120 two-byte characters
  // come to exactly 240 and pass.
  if (EntryNameBytes(made).size() > kVroEditNameBytes) {
    why = Reason(reasons::kEntryNameTooLong, kVroEditNameBytes);
    return false;
  }
  field = made;
  return true;
}
