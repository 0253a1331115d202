#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The program's settings store in the place of the Windows registry: an INI
// file, by default $XDG_CONFIG_HOME/Movra/Zan_Carvester.conf. It holds the
// keys the program writes under the two roots it uses, for example:
//
//   [HKEY_CURRENT_USER\Software\Movra\Zan_Carvester]
//   "3.0"="/opt/zan_carvester/"
//   [HKEY_CLASSES_ROOT\.vro]
//   @="CARVESTER_vro"
//
// One section per key, named by its root and its path ('\' between the
// parts); '@' is the key's default value (the empty name). Names and values
// are quoted; '\' escapes \\ \" \n \r \t, and \uXXXX stands for any UTF-16
// unit: every other control character and every surrogate that is not half
// of a pair is written that way, so any text comes back as it was written.
// Keys and value names compare without regard to ASCII case. Lines the store
// does not understand (comments, hand edits, other roots) are kept as they
// are.
//
// Like the registry, writing a value creates its key and every key above it
// (each an own, possibly empty, section), and a key is removed only once it
// has no sub-keys.
//
// Every change reads the file, changes it and writes it back through
// ReplaceFileSafely while holding the named lock "Movra_Registry" (waiting
// up to 5 s for it), so writers of this user never lose each other's
// changes and a crash leaves either the old or the new file. Reads take no
// lock: the file is only ever replaced whole.
//
// Bounds: a key path has at most 1024 units in parts of 1 to 255 units
// without control characters; a value name at most 16383 units; a value at
// most 32767 units; the file at most 1 MiB (a larger one is neither read nor
// changed).

enum class RegRoot { kCurrentUser, kClassesRoot };

class RegistryStore {
 public:
  explicit RegistryStore(std::u16string path) : path_(std::move(path)) {}

  // $XDG_CONFIG_HOME (when it is an absolute path) or ~/.config, followed by
  // "/Movra/Zan_Carvester.conf". Empty when there is no home folder.
  static std::u16string DefaultPath();

  // Sets a string value, creating the file, its folder and the key when
  // missing. An empty name sets the key's default value.
  bool WriteString(RegRoot root, std::u16string_view key, std::u16string_view name, std::u16string_view value);
  // The value; nothing when the key or the value does not exist, or when the
  // file cannot be read (LastError tells which).
  std::optional<std::u16string> ReadString(RegRoot root, std::u16string_view key, std::u16string_view name);
  // Removes a key with its values. Fails when the key does not exist or
  // still has sub-keys.
  bool DeleteKey(RegRoot root, std::u16string_view key);

  const std::u16string& Path() const { return path_; }
  const std::string& LastError() const { return error_; }

 private:
  struct Document;
  bool Load(Document& document);
  bool Change(const std::function<bool(Document&)>& change);
  bool Fail(std::string reason);

  std::u16string path_;
  std::string error_;
};

// The store at its default path. why, when given, receives the reason of a
// failure.
bool RegWriteString(RegRoot root, std::u16string_view subKey, std::u16string_view valueName,
                    std::u16string_view value, std::string* why = nullptr);
std::optional<std::u16string> RegReadString(RegRoot root, std::u16string_view subKey, std::u16string_view valueName,
                                            std::string* why = nullptr);
// Removes the key subKey under HKEY_CLASSES_ROOT from the store (a key
// without sub-keys: callers remove the deepest keys first). The store only
// keeps what the program recorded: undoing the desktop's file association
// itself is the caller's work.
bool RegDeleteClassKey(std::u16string_view subKey, std::string* why = nullptr);
