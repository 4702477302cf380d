// Keys: alphabets, key building and key order.
#include "recfile/keys.h"

#include <array>
#include <cstring>

#include "recfile/frame.h"

namespace rf {
namespace {

using SymbolTable = std::array<uint8_t, 256>;

SymbolTable make_table(int alphabet) {
  SymbolTable t{};
  for (int b = 0; b < 256; ++b) {
    int s = RF_SYMBOL_OTHER;
    if (b == 0) {
      s = RF_SYMBOL_END;
    } else if (alphabet == RF_ALPHABET_PRINTABLE) {
      if (b >= 0x20 && b <= 0x7F) s = b - 0x1D;
    } else if (alphabet == RF_ALPHABET_DIGITS) {
      if (b == ' ') s = 2;
      if (b >= '0' && b <= '9') s = 3 + (b - '0');
    } else {
      const bool alnum = alphabet == RF_ALPHABET_ALNUM;
      const int letter_base = alnum ? 14 : 4;
      if (b == ' ') s = 3;
      if (alnum && b >= '0' && b <= '9') s = 4 + (b - '0');
      if (b >= 'A' && b <= 'Z') s = letter_base + (b - 'A');
      if (b >= 'a' && b <= 'z') s = letter_base + (b - 'a');
    }
    t[static_cast<size_t>(b)] = static_cast<uint8_t>(s);
  }
  return t;
}

const std::array<SymbolTable, 4>& tables() {
  static const std::array<SymbolTable, 4> t = {make_table(0), make_table(1), make_table(2),
                                               make_table(3)};
  return t;
}

// Copies at most length bytes of text (of text_size bytes, NUL-ended or
// not) into key from place p, and returns where the next part begins.
size_t put_part(Key& key, size_t p, const char* text, size_t text_size, size_t length) {
  size_t k = 0;
  while (k < length && k < text_size && text[k] != 0 && p + k < key.size()) {
    key[p + k] = text[k];
    ++k;
  }
  return k == length ? p + length : p + k + 1;
}

}  // namespace

int symbol_of(int alphabet, unsigned char byte) {
  return tables()[static_cast<size_t>(alphabet & 3)][byte];
}

int char_to_symbol(unsigned char byte) { return symbol_of(cur->alphabet, byte); }

void select_index(int index) {
  const std::vector<uint16_t>& d = cur->descriptors;
  cur->current_index = index;
  cur->alphabet = d[static_cast<size_t>(3 * index + 1)];
  int first = 3 * cur->index_count;
  for (int i = 0; i < index; ++i) first += 2 * d[static_cast<size_t>(3 * i + 2)];
  cur->first_part = first;
  const int parts = d[static_cast<size_t>(3 * index + 2)];
  int length = 0;
  for (int p = 0; p < parts; ++p) length += d[static_cast<size_t>(first + 2 * p)];
  cur->key_length = length;
}

void compute_min_lengths() {
  const std::vector<uint16_t>& d = cur->descriptors;
  cur->min_record_length = 1;
  cur->min_fill_length = 1;
  size_t word = static_cast<size_t>(3 * cur->index_count);
  for (int i = 0; i < cur->index_count; ++i) {
    for (int p = 0; p < d[static_cast<size_t>(3 * i + 2)]; ++p, word += 2) {
      const int length = d[word];
      const int offset = d[word + 1];
      cur->min_record_length = std::max(cur->min_record_length, offset + length);
      cur->min_fill_length = std::max(cur->min_fill_length, offset + 1);
    }
  }
}

Key build_key(std::span<const char> data) {
  Key key(static_cast<size_t>(cur->key_length), 0);
  const std::vector<uint16_t>& d = cur->descriptors;
  const int parts = d[static_cast<size_t>(3 * cur->current_index + 2)];
  size_t p = 0;
  for (int i = 0; i < parts && p < key.size(); ++i) {
    const size_t length = d[static_cast<size_t>(cur->first_part + 2 * i)];
    const size_t offset = d[static_cast<size_t>(cur->first_part + 2 * i + 1)];
    const char* text = offset < data.size() ? data.data() + offset : nullptr;
    const size_t text_size = offset < data.size() ? data.size() - offset : 0;
    p = put_part(key, p, text, text_size, length);
  }
  return key;
}

Key build_key(std::initializer_list<const char*> strings, bool* incomplete) {
  Key key(static_cast<size_t>(cur->key_length), 0);
  *incomplete = false;
  const std::vector<uint16_t>& d = cur->descriptors;
  const int parts = d[static_cast<size_t>(3 * cur->current_index + 2)];
  auto it = strings.begin();
  size_t p = 0;
  for (int i = 0; i < parts; ++i, ++it) {
    if (it == strings.end() || *it == nullptr) {
      *incomplete = true;
      break;
    }
    const size_t length = d[static_cast<size_t>(cur->first_part + 2 * i)];
    if (p < key.size()) p = put_part(key, p, *it, std::strlen(*it), length);
  }
  return key;
}

int compare_keys(const Key& a, const Key& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int sa = char_to_symbol(static_cast<unsigned char>(a[i]));
    const int sb = char_to_symbol(static_cast<unsigned char>(b[i]));
    if (sa != sb) return sa - sb;
  }
  return 0;
}

}  // namespace rf
