// Keys: alphabets, key building and key order.
#include "recfile/keys.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rf {
namespace {

using SymbolTable = std::array<uint8_t, 256>;

// Maps each byte to its symbol in the alphabet. Bytes that no case below matches keep
// RF_SYMBOL_OTHER.
SymbolTable make_table(int alphabet) {
  SymbolTable t{};
  for (int b = 0; b < 256; ++b) {
    int s = RF_SYMBOL_OTHER;
    if (b == 0) {
      s = RF_SYMBOL_END;
    } else if (alphabet == RF_ALPHABET_PRINTABLE) {
      // Runs from 3 for a space to 98 for 0x7F, the last of the 99 slots.
      if (b >= 0x20 && b <= 0x7F) s = b - 0x1D;
    } else if (alphabet == RF_ALPHABET_DIGITS) {
      if (b == ' ') s = 2;
      if (b >= '0' && b <= '9') s = 3 + (b - '0');
    } else {
      const bool alnum = alphabet == RF_ALPHABET_ALNUM;
      // With digits, '9' takes 13, so letters run from 14 to 39; without them, from 4 to 29. Both
      // ranges end at the alphabet's last slot.
      const int letter_base = alnum ? 14 : 4;
      if (b == ' ') s = 3;
      if (alnum && b >= '0' && b <= '9') s = 4 + (b - '0');
      if (b >= 'A' && b <= 'Z') s = letter_base + (b - 'A');
      // Lower case shares the symbols of upper case, so keys differing only in case compare equal.
      if (b >= 'a' && b <= 'z') s = letter_base + (b - 'a');
    }
    t[static_cast<size_t>(b)] = static_cast<uint8_t>(s);
  }
  return t;
}

const std::array<SymbolTable, 4>& tables() {
  // Built once, on first use; entry i must belong to alphabet i, as symbol_of indexes by it.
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
  // A full part needs no terminator; a shorter one leaves a zero byte after it. "ABC" in a part of
  // 10 at place 0 returns 4, while ten characters return 10. An empty text still takes one byte.
  return k == length ? p + length : p + k + 1;
}

}  // namespace

int symbol_of(int alphabet, unsigned char byte) {
  // The mask keeps the index inside the four tables.
  return tables()[static_cast<size_t>(alphabet & 3)][byte];
}

FillLengths compute_min_lengths(const std::vector<IndexDefinition>& indexes) {
  FillLengths f;
  for (const IndexDefinition& d : indexes) {
    for (const KeyPart& p : d.parts) {
      // A part of length 10 at offset 5 gives 15 here and 6 below: the whole part against just its
      // first byte.
      f.min_record_length = std::max(f.min_record_length, p.offset + p.length);
      f.min_fill_length = std::max(f.min_fill_length, p.offset + 1);
    }
  }
  return f;
}

Key build_key(const IndexDefinition& index, std::span<const char> data) {
  // Zero-filled, so put_part only has to skip a byte to leave a terminator.
  Key key(static_cast<size_t>(index.key_length), 0);
  size_t p = 0;
  for (const KeyPart& part : index.parts) {
    // The place can pass the key's end after a cut or terminated part.
    if (p >= key.size()) break;
    const auto offset = static_cast<size_t>(part.offset);
    const char* text = offset < data.size() ? data.data() + offset : nullptr;
    // A part that starts beyond the data counts as empty.
    const size_t text_size = offset < data.size() ? data.size() - offset : 0;
    p = put_part(key, p, text, text_size, static_cast<size_t>(part.length));
  }
  return key;
}

Key build_key(const IndexDefinition& index, std::initializer_list<const char*> strings,
              bool* incomplete) {
  Key key(static_cast<size_t>(index.key_length), 0);
  *incomplete = false;
  auto it = strings.begin();
  size_t p = 0;
  for (const KeyPart& part : index.parts) {
    // Too few strings, or a null one, end the key early; the rest stays zero.
    if (it == strings.end() || *it == nullptr) {
      *incomplete = true;
      break;
    }
    // A string with no room left is skipped but still consumed, so it does not make the key
    // incomplete.
    if (p < key.size())
      p = put_part(key, p, *it, std::strlen(*it), static_cast<size_t>(part.length));
    ++it;
  }
  return key;
}

int compare_keys(const IndexDefinition& index, const Key& a, const Key& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int sa = symbol_of(index.alphabet, static_cast<unsigned char>(a[i]));
    const int sb = symbol_of(index.alphabet, static_cast<unsigned char>(b[i]));
    // Different bytes with one symbol do not decide the order. A zero byte does not end the loop
    // either, as further parts may follow it.
    if (sa != sb) return sa - sb;
  }
  return 0;
}

}  // namespace rf
