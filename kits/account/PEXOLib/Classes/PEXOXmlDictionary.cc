#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"

#include <expat.h>

#include "platform/foundation/text.h"

using platform::foundation::Value;

namespace {

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
  static_cast<PEXOXmlDictionaryParser*>(user)->didStartElement(name);
}
void XMLCALL onEnd(void* user, const XML_Char*) {
  static_cast<PEXOXmlDictionaryParser*>(user)->didEndElement();
}
void XMLCALL onText(void* user, const XML_Char* s, int len) {
  auto* p = static_cast<PEXOXmlDictionaryParser*>(user);
  if (p->cdataDepth == 0) p->foundCharacters(s, len);
}
void XMLCALL onCdataStart(void* user) { ++static_cast<PEXOXmlDictionaryParser*>(user)->cdataDepth; }
void XMLCALL onCdataEnd(void* user) { --static_cast<PEXOXmlDictionaryParser*>(user)->cdataDepth; }

bool sameNode(const Value& a, const Value& b) {
  return a.isDictionary() && b.isDictionary() && a.sharedDictionary() == b.sharedDictionary();
}

// Stores value under key of dict: as the entry, appended to a list entry, or
// as a new list [existing, value].
void addEntry(Value& dict, const std::string& key, Value value) {
  Value* existing = dict.mutableDictionary()->find(key);
  if (!existing) {
    dict.set(key, std::move(value));
  } else if (existing->isArray()) {
    existing->append(std::move(value));
  } else {
    Value list = Value::array({*existing, std::move(value)});
    dict.set(key, std::move(list));
  }
}

}  // namespace

PEXOXmlDictionaryParser::PEXOXmlDictionaryParser(std::string_view xml) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  XML_SetCdataSectionHandler(parser, onCdataStart, onCdataEnd);
  // Documents are given whole; a fault ends the reading with what was built.
  XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  XML_ParserFree(parser);
}

void PEXOXmlDictionaryParser::foundCharacters(const char* text, int length) {
  if (!text_) text_.emplace();
  text_->append(text, static_cast<size_t>(length));
}

void PEXOXmlDictionaryParser::closeTextRun() {
  if (!text_) return;
  std::string run = platform::foundation::text::trimWhitespaceAndNewlines(*text_);
  text_.reset();
  if (run.empty() || stack_.empty()) return;
  addEntry(stack_.back(), "text", Value(std::move(run)));
}

void PEXOXmlDictionaryParser::didStartElement(const char* name) {
  closeTextRun();
  Value node = Value::dict({{"bodyName", Value(name)}});
  if (stack_.empty()) {
    if (root_.isNull()) root_ = node;
  } else {
    addEntry(stack_.back(), name, node);
  }
  stack_.push_back(std::move(node));
}

void PEXOXmlDictionaryParser::didEndElement() {
  closeTextRun();
  if (stack_.empty()) return;
  Value node = stack_.back();
  stack_.pop_back();
  if (!NSDictionary_PEXOXmlDictionary::childNodes(node).isNull() || stack_.empty()) return;
  Value& parent = stack_.back();
  auto* entries = parent.mutableDictionary();
  // The key under which the parent holds the node: its name, else any key
  // whose value is the node or a list holding it.
  auto holds = [&](const Value& v) {
    if (sameNode(v, node)) return true;
    if (v.isArray())
      for (const Value& item : v.arrayItems())
        if (sameNode(item, node)) return true;
    return false;
  };
  Value* slot = nullptr;
  std::string name = NSDictionary_PEXOXmlDictionary::nodeName(node);
  if (Value* byName = entries->find(name); byName && holds(*byName)) slot = byName;
  if (!slot)
    for (const auto& key : entries->keys())
      if (Value* v = entries->find(key); v && holds(*v)) {
        slot = v;
        break;
      }
  if (!slot) return;
  Value text(NSDictionary_PEXOXmlDictionary::innerText(node));
  if (slot->isArray()) {
    size_t last = slot->count() - 1;
    slot->removeAt(last);
    slot->append(std::move(text));
  } else {
    *slot = std::move(text);
  }
}

namespace NSDictionary_PEXOXmlDictionary {

Value dictionaryWithXMLData(const platform::foundation::Bytes& data) {
  return PEXOXmlDictionaryParser(
             std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
      .root();
}

Value dictionaryWithXMLString(std::string_view xml) { return PEXOXmlDictionaryParser(xml).root(); }

Value childNodes(const Value& node) {
  if (!node.isDictionary()) return Value();
  Value copy = node.copy();
  copy.remove("text");
  copy.remove("bodyName");
  if (copy.count() == 0) return Value();
  return copy;
}

std::string nodeName(const Value& node) { return node["bodyName"].string(); }

std::string innerText(const Value& node) {
  const Value& text = node["text"];
  if (text.isString()) return text.string();
  if (!text.isArray()) return {};
  std::string out;
  for (size_t i = 0; i < text.count(); ++i) {
    if (i) out += "\n";
    out += text.at(i).stringValue();
  }
  return out;
}

}  // namespace NSDictionary_PEXOXmlDictionary
