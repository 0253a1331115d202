#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The templates with which the page has lists of entries and frames built in
// one call: a text holding placeholders between dollar signs, expanded once
// per item and appended to the list.

// One placeholder of a template.
struct ListPlaceholder {
  enum Form {
    kPlain,     // "$WORD$", exactly as written (letter case counts)
    kFiltered,  // "$WORD(filter)$" or "$WORD(filter$", letter case aside; filter: zero or more of [A-Za-z0-9_]
  };
  std::u16string_view word;
  Form form;
};

// Fills out (handed over empty) with the value of placeholder number i of
// the list the expansion was given.
using ListValue = std::function<void(size_t i, std::u16string& out)>;

// Expands templates, one item at a time, reusing its buffers. Each call of
// Expand appends one expansion of templateText to out:
// 1. each placeholder in list order replaces every occurrence of itself in
//    the text as it stands after the placeholders before it (so text that an
//    earlier value brought in is expanded by the later ones), left to right,
//    never in the text it has just put in; a filtered placeholder's value
//    goes through its filter (ApplyListFilter);
// 2. every sequence of '$', one or more characters other than '$' and '$'
//    that is left is removed;
// 3. every "$$" becomes "$".
// A value is asked for only when its placeholder occurs, and at most once.
class ListTemplateExpander {
 public:
  explicit ListTemplateExpander(std::span<const ListPlaceholder> placeholders) : placeholders_(placeholders) {}

  void Expand(std::u16string_view templateText, const ListValue& value, std::u16string& out);

 private:
  void Replace(size_t i, const ListValue& value);
  void RemoveLeftovers();
  // Finds the '$' of the text again after a change.
  void FindDollars();

  std::span<const ListPlaceholder> placeholders_;
  std::u16string text_, scratch_, raw_, filtered_;
  std::vector<size_t> dollars_;  // positions of '$' in text_
};

// A value through the filter named by word (letter case aside): "encodeURI"
// percent-encodes its UTF-8 form as a URI component ('$' becomes "%24");
// "htmlentities" escapes it for HTML (& space ' " < >, and '$' as "&#36;");
// any other word, the empty one included, leaves it as it is. So a filtered
// value holds no '$': what an archive's names bring into a list through a
// filter can never be expanded by a later placeholder (a name ending in
// "$NAME()$" would otherwise bring its raw, unescaped name into a list that
// a page puts into its markup).
void ApplyListFilter(std::u16string_view word, std::u16string& value);
