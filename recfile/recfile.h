// The record file library: a keyed, append-only store in one disk file.
//
// A record file holds up to 10 trie indexes over four key alphabets, records
// with a status byte and, optionally, a chain of items behind each record.
// Programs reach a file through a handle from rf_open. Every operation works
// on the file its handle names, returns 0 on failure and a positive value (a
// handle, 1 or a data length) on success, and leaves the reason for a failure
// in rf_errno, which is RF_OK after every success.
//
// The library keeps, per open file, a current element (the record or item
// that the last record or item operation delivered or wrote) and a traversal
// position in the current index, from which rf_next goes on in key order.
// It is single-threaded: one operation runs at a time. While a file is open
// this process holds its exclusive lock, so two programs never change one
// file at the same time: an rf_open in another program waits until this one
// has closed every handle of the file. A second rf_open of a file in the
// same program does not wait: the handles share the lock and the open file,
// so each reads what another wrote, and each change follows the file as it
// is, not as the handle last saw it.
//
// Buffers that the library fills are passed as spans and are never written
// past their size: an element longer than the buffer is not read and the
// operation fails with RF_READ_ERROR.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

// The library's error code, set by every operation.
extern int rf_errno;

// Error codes.
constexpr int RF_OK = 0;
constexpr int RF_EXISTS = 1;              // rf_create: the file already exists
constexpr int RF_OPEN_FAILED = 2;         // rf_open: missing file, bad path, name too long
constexpr int RF_BAD_MAGIC = 3;           // rf_open: not a record file
constexpr int RF_BAD_INDEX = 4;           // rf_open: index negative or not below the count
constexpr int RF_TOO_MANY_FILES = 5;      // no free file handle in the system
constexpr int RF_EMPTY_FILE = 6;          // rf_open: the file is empty
constexpr int RF_NO_MEMORY = 7;           // memory could not be allocated
constexpr int RF_BAD_DESCRIPTORS = 8;     // rf_open: descriptor area unreadable or damaged
constexpr int RF_BAD_HANDLE = 9;          // the handle is not that of an open file
constexpr int RF_ACCESS_DENIED = 10;      // access denied, or create refused
constexpr int RF_READ_ONLY = 12;          // the file was opened without writes allowed
constexpr int RF_BAD_ARGUMENT = 13;       // bad index definition, or a missing key string
constexpr int RF_BAD_LENGTH = 15;         // data length below 1 or above RF_MAX_DATA
constexpr int RF_NOT_FOUND = 17;          // rf_find: no record has the key
constexpr int RF_READ_ERROR = 18;         // an element or node cannot be read, or is damaged
constexpr int RF_WRITE_ERROR = 19;        // a write to the file failed; see each operation
constexpr int RF_NO_CURRENT = 20;         // there is no current element
constexpr int RF_PROTECTED = 22;          // the current element is protected
constexpr int RF_NO_CHAINS = 23;          // the file has no item chains
constexpr int RF_END_OF_INDEX = 26;       // no further record in key order
constexpr int RF_DELETED = 28;            // the current element is deleted
constexpr int RF_DUPLICATE_REWRITE = 30;  // + n: rewritten key already in index n
constexpr int RF_DUPLICATE_ADD = 40;      // + n: new key already in index n

// Status bits of an element.
constexpr int RF_STATUS_DELETED = 0x80;
constexpr int RF_STATUS_ITEM = 0x02;
constexpr int RF_STATUS_PROTECTED = 0x01;

// Key alphabets: the first word of an index in rf_create's index definition.
constexpr int RF_ALPHABET_LETTERS = 0;    // space and A-Z (case folded)
constexpr int RF_ALPHABET_DIGITS = 1;     // 0-9
constexpr int RF_ALPHABET_ALNUM = 2;      // space, 0-9 and A-Z (case folded)
constexpr int RF_ALPHABET_PRINTABLE = 3;  // every byte from 0x20 to 0x7F

// Symbols shared by all alphabets.
constexpr int RF_SYMBOL_PARENT = 0;  // slot 0 of a node: the parent link
constexpr int RF_SYMBOL_END = 1;     // the byte 0x00
constexpr int RF_SYMBOL_OTHER = 2;   // every byte the alphabet does not list

constexpr int RF_MAX_INDEXES = 10;
// The longest data an element can hold in a file with item chains; a file
// without them holds 8 bytes more (RF_MAX_DATA_NO_CHAINS).
constexpr int RF_MAX_DATA = 32767 - 15;
constexpr int RF_MAX_DATA_NO_CHAINS = 32767 - 7;
// The longest file name rf_open and rf_create take, ".fil" included.
constexpr int RF_MAX_NAME = 59;

// --- Files -----------------------------------------------------------------

// Opens an existing record file and returns its handle (1 or more), or 0.
// name gets ".fil" appended when it holds no dot. writable nonzero allows
// rf_add, rf_rewrite, rf_add_item and rf_delete. index is the index that key
// operations use. Afterwards there is no current element. Fails with
// RF_BAD_INDEX, RF_NO_MEMORY, RF_OPEN_FAILED, RF_TOO_MANY_FILES,
// RF_ACCESS_DENIED, RF_EMPTY_FILE, RF_BAD_MAGIC or RF_BAD_DESCRIPTORS and
// then leaves no trace.
int rf_open(const char* name, int writable, int index);

// Creates a new record file with empty indexes, makes it durable and closes
// it; returns 1, or 0. chains nonzero gives the file item chains. The index
// definition holds, for each of the index_count indexes: its alphabet (0 to
// 3), then one or more key parts as length (1 or more) and offset (0 or
// more), then a negative word. Fails with RF_BAD_ARGUMENT, RF_EXISTS (the
// file is left untouched), RF_TOO_MANY_FILES, RF_ACCESS_DENIED, RF_NO_MEMORY
// or RF_WRITE_ERROR; after a failure no new file is left behind.
int rf_create(const char* name, int chains, int index_count, std::span<const int16_t> definition);
inline int rf_create(const char* name, int chains, int index_count,
                     std::initializer_list<int16_t> definition) {
  return rf_create(name, chains, index_count,
                   std::span<const int16_t>(definition.begin(), definition.size()));
}

// Closes the file and frees the handle. Returns 1, or 0 with RF_BAD_HANDLE.
// A handle that changed the file first makes its changes durable; when that
// or the close fails, the handle is freed all the same and the result is 0
// with RF_WRITE_ERROR.
int rf_close(int handle);

// --- Records ---------------------------------------------------------------

// Appends a record of length bytes and enters its key into every index;
// returns 1, or 0. Data shorter than the file's key span is lengthened with
// NUL bytes so that every key part is present. The new record becomes the
// current element, with no items. Fails with RF_BAD_LENGTH (checked before
// the handle), RF_BAD_HANDLE, RF_READ_ONLY, RF_DUPLICATE_ADD + n (nothing is
// written), RF_NO_MEMORY, RF_READ_ERROR or RF_WRITE_ERROR.
int rf_add(int handle, const void* data, int length);

// Delivers the record whose key equals the key built from keys (one string
// per key part) into buffer and returns its data length, or 0. Fails with
// RF_BAD_ARGUMENT (a key string is missing), RF_NOT_FOUND, RF_READ_ERROR or
// RF_NO_MEMORY. When the walk reaches a record with another key, that record
// is still delivered into buffer and made current, and the result is 0 with
// RF_NOT_FOUND.
int rf_find(int handle, std::span<char> buffer, std::initializer_list<const char*> keys);

// Delivers the first record whose key is equal to or after the key built
// from keys; missing trailing parts (fewer strings, or a null) count as
// empty. Returns its data length, or 0 with RF_END_OF_INDEX, RF_READ_ERROR or
// RF_NO_MEMORY.
int rf_find_from(int handle, std::span<char> buffer, std::initializer_list<const char*> keys);

// Delivers the record after the traversal position in key order (the first
// record when there is no current element) and returns its data length, or
// 0 with RF_END_OF_INDEX or RF_READ_ERROR.
int rf_next(int handle, std::span<char> buffer);

// Replaces the current element's data (a record's after the NUL fill) and
// returns the stored length, or 0. The element stays in place when the new
// data fits its room, else the old copy is marked deleted and a new copy is
// appended. A record's keys are brought up to date in every index, and the
// traversal position then names its slot in the current index. Fails with
// RF_BAD_LENGTH, RF_BAD_HANDLE, RF_NO_CURRENT, RF_DELETED, RF_READ_ONLY,
// RF_PROTECTED, RF_DUPLICATE_REWRITE + n (the highest such index),
// RF_NO_MEMORY or RF_READ_ERROR with nothing written, or RF_WRITE_ERROR.
int rf_rewrite(int handle, const void* data, int length);

// --- Items -----------------------------------------------------------------

// Links a new item of length bytes in right after the current element (the
// record or one of its items) and makes it current; returns 1, or 0 with
// RF_BAD_HANDLE, RF_NO_CURRENT, RF_DELETED, RF_NO_CHAINS, RF_READ_ONLY,
// RF_BAD_LENGTH, RF_READ_ERROR or RF_WRITE_ERROR.
int rf_add_item(int handle, const void* data, int length);

// Moves to the item after the current element and copies its data into
// buffer; returns its length, or 0. At the end of the chain the result is 0
// with RF_OK and nothing changes. Fails with RF_BAD_HANDLE, RF_NO_CHAINS,
// RF_NO_CURRENT, RF_DELETED (a deleted record) or RF_READ_ERROR (the item
// cannot be read, is longer than buffer, or the chain is damaged).
int rf_next_item(int handle, std::span<char> buffer);

// Moves through the items after the current element as rf_next_item calls
// one after the other would, in one call: the data of each item goes to
// take, with context, until the chain ends, an item cannot be read, or take
// returns false (that item stays current). Returns the number of items
// given to take; rf_errno is what the rf_next_item call that ended the walk
// would have set (RF_OK at the end of the chain and when take stopped it).
// The data lies in buffer or in the file's read window, until take returns.
int rf_each_item(int handle, std::span<char> buffer,
                 bool (*take)(void* context, std::span<const char> data), void* context);

// --- Delete ----------------------------------------------------------------

// Deletes the current element and returns 1, or 0. An item is marked deleted
// and linked out of its chain; its own links stay, so a walk standing on it
// goes on. A record is marked deleted with all its items, and its key is
// removed from every index; the keys are built from the record as stored, so
// image (the caller's copy of the record) is not needed and not read. Fails
// with RF_BAD_HANDLE, RF_NO_CURRENT, RF_DELETED, RF_READ_ONLY, RF_PROTECTED
// or RF_READ_ERROR with nothing written, or RF_WRITE_ERROR.
int rf_delete(int handle, std::span<const char> image);
