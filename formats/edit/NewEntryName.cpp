#include "formats/edit/NewEntryName.h"

bool MakeNewEntryName(std::u16string_view name, VroNameForm form, VroNameField& field, std::string& why) {
  if (name.empty()) {
    why = "an entry name cannot be empty";
    return false;
  }
  if (name.front() == u'\a') {
    why = "an entry name cannot start with U+0007, which names entries by position";
    return false;
  }
  VroNameField made;
  if (!EncodeEntryName(name, form, made, &why)) return false;
  if (EntryNameBytes(made).size() > kVroEditNameBytes) {
    why = "the entry name is longer than 240 bytes";
    return false;
  }
  field = made;
  return true;
}
