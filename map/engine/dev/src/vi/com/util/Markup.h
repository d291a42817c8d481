// A small, forgiving parser of WML/XML-like UTF-16 text: a tokenizer and a
// tree builder. No entity is decoded. Not thread-safe per object.
#pragma once

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {

// A tree node (C allocator, zero-filled). An element's children are its
// attributes, texts, comments and child elements in document order; an
// attribute's only child is its value.
struct MarkupNode {
  int m_nKind;  // 0 element, 1 text or attribute value, 2 attribute, 3 comment or declaration
  CVString m_strText;
  MarkupNode* m_pNext;
  MarkupNode* m_pFirstChild;
};

// Token types of MarkupTokenizer::NextToken.
enum {
  kMarkupEnd = 0,       // end of text or error
  kMarkupText = 1,      // text outside a tag, quoted value inside
  kMarkupOpen = 2,      // "<"
  kMarkupClose = 3,     // ">" ending a start tag
  kMarkupEquals = 4,    // "="
  kMarkupName = 5,      // a name inside a tag
  kMarkupEmptyEnd = 6,  // "/>"
  kMarkupPIEnd = 7,     // "?>"
  kMarkupComment = 8,   // "<!-- ... -->" or "<! ... >"
};

class MarkupTokenizer {
 public:
  // text: zero-terminated units, not owned; must outlive the tokenizer.
  explicit MarkupTokenizer(const unsigned short* text);
  MarkupTokenizer(const MarkupTokenizer&) = delete;
  MarkupTokenizer& operator=(const MarkupTokenizer&) = delete;
  ~MarkupTokenizer();

  // The next token's type; its text is left in m_pToken (m_nTokenLen units).
  int NextToken();
  // Appends one unit to the token text (kept zero-terminated); a failed
  // growth drops the unit.
  void AppendChar(unsigned short unit);

  const unsigned short* m_pText;
  int m_nPos = 0;
  int m_nLine = 0;
  int m_bInTag = 0;
  int m_nToken = 0;
  unsigned short* m_pToken = nullptr;
  int m_nTokenCap = 0;
  int m_nTokenLen = 0;
  int m_nStackCap = 0;
  int m_nStackLen = 0;
  MarkupNode** m_ppStack = nullptr;
  MarkupNode* m_pRoot = nullptr;

 private:
  unsigned short Read();
  void Unread(unsigned short unit);
  bool LookingAt(const char* ascii) const;
};

// Builds the tree of the text and returns its first top-level node (null for
// a text without tokens); the caller frees it with MarkupFreeTree. Malformed
// text stops the parse and the nodes built so far are returned.
MarkupNode* MarkupParse(const CVString& text);
// Frees the node, its children and its following siblings.
void MarkupFreeTree(MarkupNode* node);
// Whether the node is not an element.
int MarkupIsNotElement(const MarkupNode* node);

}  // namespace _kestu_vi
