// Reading XML into nested dictionaries: every element a dictionary with its
// name under "bodyName", its trimmed text runs under "text", its children
// under their names (a repeated name becomes a list). An element without
// children is replaced in its parent by its inner text; the root stays a
// dictionary. Attributes, namespaces and CDATA sections are not read; a
// document that is not well formed gives the tree read up to the first error.
//
// Stateless functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

// The reader behind NSDictionary_PEXOXmlDictionary: parses at construction.
class PEXOXmlDictionaryParser {
 public:
  explicit PEXOXmlDictionaryParser(std::string_view xml);
  // The root element's dictionary; null when no element was read.
  const platform::foundation::Value& root() const { return root_; }

  // Event handlers (called by the XML library).
  void didStartElement(const char* name);
  void didEndElement();
  void foundCharacters(const char* text, int length);
  int cdataDepth = 0;

 private:
  void closeTextRun();
  platform::foundation::Value root_;
  std::vector<platform::foundation::Value> stack_;
  std::optional<std::string> text_;
};

namespace NSDictionary_PEXOXmlDictionary {
platform::foundation::Value dictionaryWithXMLData(const platform::foundation::Bytes& data);
platform::foundation::Value dictionaryWithXMLString(std::string_view xml);
// A copy of the node without "text" and "bodyName"; null when nothing remains.
platform::foundation::Value childNodes(const platform::foundation::Value& node);
// The "bodyName" entry.
std::string nodeName(const platform::foundation::Value& node);
// The "text" entry; a list of runs joined by "\n"; "" when none.
std::string innerText(const platform::foundation::Value& node);
}  // namespace NSDictionary_PEXOXmlDictionary
