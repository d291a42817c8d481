/*
 * Turns UTF-16 markup into a tree of linked nodes in one forward pass. MarkupParse pulls tokens
 * from MarkupTokenizer, which tracks the position, whether it is inside a tag, and the last
 * token's text; Builder hangs new nodes under the innermost open element. The element stack lives
 * in the tokenizer but only borrows its nodes: they belong to the tree and outlive the parse. Each
 * NextToken overwrites the token text, so the parser uses it before reading on.
 */
#include "map/engine/dev/src/vi/com/util/Markup.h"

#include <cstdlib>
#include <new>

namespace _kestu_vi {

namespace {

bool IsNameUnit(unsigned short u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
         u == ':' || u == '_';
}

bool IsSpace(unsigned short u) { return (u >= 9 && u <= 13) || u == 32; }

MarkupNode* NewNode(int kind, const unsigned short* text, int length) {
  void* block = std::calloc(1, sizeof(MarkupNode));
  if (!block) return nullptr;
  auto* node = static_cast<MarkupNode*>(block);
  // calloc gives only zero bytes, so the string member is constructed in place; DeleteNode mirrors
  // this by calling its destructor before free.
  new (&node->m_strText) CVString();
  node->m_nKind = kind;
  node->m_pNext = nullptr;
  node->m_pFirstChild = nullptr;
  if (text && length > 0) node->m_strText = CVString(text, length);
  return node;
}

// Frees this node alone; its children and siblings must already be reachable from elsewhere.
void DeleteNode(MarkupNode* node) {
  node->m_strText.~CVString();
  std::free(node);
}

// Builds the tree: the open elements with their last child, and the last
// top-level node, so that appending is constant time.
class Builder {
 public:
  explicit Builder(MarkupTokenizer& t) : t_(t) {}
  ~Builder() { std::free(lastChild_); }

  bool Push(MarkupNode* element) {
    if (t_.m_nStackLen == t_.m_nStackCap) {
      // At least 10 more entries; deep documents grow it by half.
      int cap = t_.m_nStackCap + (t_.m_nStackCap / 2 > 10 ? t_.m_nStackCap / 2 : 10);
      auto** stack = static_cast<MarkupNode**>(std::realloc(t_.m_ppStack, sizeof(MarkupNode*) * cap));
      if (!stack) return false;
      // Stored at once because realloc has released the old block. If the second array then fails
      // to grow, the destructors still free valid pointers, and the capacity rises only when both
      // have grown.
      t_.m_ppStack = stack;
      auto** last = static_cast<MarkupNode**>(std::realloc(lastChild_, sizeof(MarkupNode*) * cap));
      if (!last) return false;
      lastChild_ = last;
      t_.m_nStackCap = cap;
    }
    t_.m_ppStack[t_.m_nStackLen] = element;
    lastChild_[t_.m_nStackLen] = nullptr;
    ++t_.m_nStackLen;
    return true;
  }
  void Pop() { --t_.m_nStackLen; }
  MarkupNode* Top() const { return t_.m_nStackLen ? t_.m_ppStack[t_.m_nStackLen - 1] : nullptr; }

  // Adds the node as the last child of the innermost open element, or as the
  // last top-level node.
  void Add(MarkupNode* node) {
    if (t_.m_nStackLen) {
      // A reference into the array, so the assignment below updates the element's own slot and no
      // sibling chain is walked.
      MarkupNode*& last = lastChild_[t_.m_nStackLen - 1];
      if (last) last->m_pNext = node;
      else Top()->m_pFirstChild = node;
      last = node;
    } else {
      if (lastTop_) lastTop_->m_pNext = node;
      else t_.m_pRoot = node;
      lastTop_ = node;
    }
  }

 private:
  MarkupTokenizer& t_;
  MarkupNode** lastChild_ = nullptr;
  MarkupNode* lastTop_ = nullptr;
};

}  // namespace

MarkupTokenizer::MarkupTokenizer(const unsigned short* text) : m_pText(text) {}

MarkupTokenizer::~MarkupTokenizer() {
  std::free(m_pToken);
  std::free(m_ppStack);
}

unsigned short MarkupTokenizer::Read() {
  unsigned short u = m_pText[m_nPos];
  // The terminator is not consumed, so repeated reads at the end keep answering 0; Unread ignores
  // 0 for the same reason.
  if (u == 0) return 0;
  ++m_nPos;
  if (u == 10) ++m_nLine;
  return u;
}

void MarkupTokenizer::Unread(unsigned short unit) {
  if (unit == 0) return;
  --m_nPos;
  if (unit == 10) --m_nLine;
}

// The text's terminator differs from every pattern character, so the comparison stops there and
// does not run past the end.
bool MarkupTokenizer::LookingAt(const char* ascii) const {
  for (int i = 0; ascii[i]; ++i)
    if (m_pText[m_nPos + i] != static_cast<unsigned char>(ascii[i])) return false;
  return true;
}

void MarkupTokenizer::AppendChar(unsigned short unit) {
  // Keeps room for the unit and the terminator: the capacity starts at 10, becomes 20 when 8 units
  // are held and 40 at 18.
  if (!m_pToken || m_nTokenLen >= m_nTokenCap - 2) {
    int cap = m_pToken ? m_nTokenCap * 2 : 10;
    auto* grown = static_cast<unsigned short*>(std::realloc(m_pToken, sizeof(unsigned short) * cap));
    if (!grown) return;
    m_pToken = grown;
    m_nTokenCap = cap;
  }
  m_pToken[m_nTokenLen++] = unit;
  m_pToken[m_nTokenLen] = 0;
}

int MarkupTokenizer::NextToken() {
  m_nTokenLen = 0;
  if (m_pToken) m_pToken[0] = 0;
  // White space before a token is dropped, so blanks between two tags give no text node, while
  // blanks after a text's first unit are kept.
  unsigned short u = Read();
  while (IsSpace(u)) u = Read();
  if (u == '<') {
    // Tested before the shorter "!" pattern, which would match here too and end the comment at its
    // first ">". A comment leaves m_bInTag as it was.
    if (LookingAt("!--")) {
      m_nPos += 3;
      while (m_pText[m_nPos] && !LookingAt("-->")) AppendChar(Read());
      if (LookingAt("-->")) m_nPos += 3;
      return m_nToken = kMarkupComment;
    }
    if (LookingAt("!")) {
      m_nPos += 1;
      while (m_pText[m_nPos] && m_pText[m_nPos] != '>') AppendChar(Read());
      if (m_pText[m_nPos] == '>') m_nPos += 1;
      return m_nToken = kMarkupComment;
    }
    if (!m_bInTag) {
      m_bInTag = 1;
      return m_nToken = kMarkupOpen;
    }
  }
  if (u == 0) return m_nToken = kMarkupEnd;
  if (m_bInTag) {
    if (u == '/' && m_pText[m_nPos] == '>') {
      ++m_nPos;
      m_bInTag = 0;
      return m_nToken = kMarkupEmptyEnd;
    }
    if (u == '>') {
      m_bInTag = 0;
      return m_nToken = kMarkupClose;
    }
    if (u == '=') return m_nToken = kMarkupEquals;
    if (u == '?' && m_pText[m_nPos] == '>') {
      ++m_nPos;
      m_bInTag = 0;
      return m_nToken = kMarkupPIEnd;
    }
    if (u == '"' || u == '\'') {
      unsigned short quote = u;
      for (;;) {
        unsigned short c = Read();
        // A quote still open at the end of the text gives the end token, so the parser stops and
        // the attribute stays without a value.
        if (c == 0) return m_nToken = kMarkupEnd;
        if (c == quote) return m_nToken = kMarkupText;
        AppendChar(c);
      }
    }
    // The first unit is taken whatever it is: "</b>" gives the name "/b" and "<?xml" the name
    // "?xml". Only later units must be name units.
    AppendChar(u);
    for (;;) {
      unsigned short c = Read();
      if (!IsNameUnit(c)) {
        // The delimiter goes back for the next call: in "<br/>" the "/" has to be seen again
        // together with the ">".
        Unread(c);
        break;
      }
      AppendChar(c);
    }
    return m_nToken = kMarkupName;
  }
  AppendChar(u);
  while (m_pText[m_nPos] && m_pText[m_nPos] != '<') AppendChar(Read());
  return m_nToken = kMarkupText;
}

MarkupNode* MarkupParse(const CVString& text) {
  const unsigned short* units = text.GetBuffer();
  if (!units) return nullptr;
  MarkupTokenizer t(units);
  Builder b(t);
  int token = t.NextToken();
  if (token == kMarkupEnd) return nullptr;
  for (; token != kMarkupEnd; token = t.NextToken()) {
    bool ok = true;
    switch (token) {
      case kMarkupText: {
        if (t.m_bInTag) {
          ok = false;
          break;
        }
        MarkupNode* n = NewNode(1, t.m_pToken, t.m_nTokenLen);
        if (n) b.Add(n);
        break;
      }
      case kMarkupOpen: {
        if (t.NextToken() != kMarkupName || t.m_nTokenLen == 0) {
          ok = false;
          break;
        }
        // A leading "/" marks an end tag, which must name the innermost open element: "<a><b></a>"
        // stops the parse because b is on top.
        if (t.m_pToken[0] != '/') {
          MarkupNode* n = NewNode(0, t.m_pToken, t.m_nTokenLen);
          if (!n) {
            ok = false;
            break;
          }
          // Added before it is pushed, so that it lands under its parent; after the push, Add
          // places nodes under it.
          b.Add(n);
          ok = b.Push(n);
          break;
        }
        MarkupNode* top = b.Top();
        const unsigned short* name = t.m_pToken + 1;
        if (!top || top->m_strText.IsEmpty() || vi_wcsicmp(name, top->m_strText.GetBuffer()) != 0) {
          ok = false;
          break;
        }
        if (t.NextToken() != kMarkupClose) {
          ok = false;
          break;
        }
        b.Pop();
        break;
      }
      case kMarkupClose:
        ok = b.Top() != nullptr;
        break;
      case kMarkupName: {
        if (t.m_nTokenLen == 0) {
          ok = false;
          break;
        }
        MarkupNode* attr = NewNode(2, t.m_pToken, t.m_nTokenLen);
        if (!attr) {
          ok = false;
          break;
        }
        // Linked into the tree before its value is read, so that a stop on a missing "=" still
        // leaves it to be freed with the tree.
        b.Add(attr);
        if (t.NextToken() != kMarkupEquals) {
          ok = false;
          break;
        }
        // A quoted value arrives as text, an unquoted one as a name. It is hung on the attribute
        // directly, since Add knows only the elements on the stack.
        int v = t.NextToken();
        if (v != kMarkupText && v != kMarkupName) {
          ok = false;
          break;
        }
        attr->m_pFirstChild = NewNode(1, t.m_pToken, t.m_nTokenLen);
        break;
      }
      case kMarkupEmptyEnd:
        if (!b.Top()) ok = false;
        else b.Pop();
        break;
      case kMarkupPIEnd: {
        MarkupNode* top = b.Top();
        // A "<?xml" tag was opened as an element named "?xml", so "?>" may close only an element
        // whose name starts with "?".
        if (!top || top->m_strText.GetAt(0) != '?') ok = false;
        else b.Pop();
        break;
      }
      case kMarkupComment: {
        MarkupNode* n = NewNode(3, t.m_pToken, t.m_nTokenLen);
        if (n) b.Add(n);
        break;
      }
      default:
        ok = false;
        break;
    }
    if (!ok) break;
  }
  return t.m_pRoot;
}

void MarkupFreeTree(MarkupNode* node) {
  // Iterative: each node's children are moved to the end of the chain still
  // to be freed, so deep or long trees use no stack.
  MarkupNode* tail = node;
  while (tail && tail->m_pNext) tail = tail->m_pNext;
  while (node) {
    if (node->m_pFirstChild) {
      // Must come before m_pNext is read below, because the node may itself be the tail: for a
      // lone root with one child, this link is what makes the child next.
      tail->m_pNext = node->m_pFirstChild;
      while (tail->m_pNext) tail = tail->m_pNext;
    }
    MarkupNode* next = node->m_pNext;
    DeleteNode(node);
    node = next;
  }
}

int MarkupIsNotElement(const MarkupNode* node) { return node && node->m_nKind != 0 ? 1 : 0; }

}  // namespace _kestu_vi
