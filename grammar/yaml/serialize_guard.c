/*
 * The YAML grammar's scanner serializes its indentation stack four bytes at a
 * time while it has written less than the runtime's buffer holds, so a meta
 * block nested more than 253 levels deep writes past the end of that buffer
 * and corrupts the parser. Its serializer is compiled under another name and
 * called here with room to spare; what the runtime receives is cut to whole
 * entries that fit. Such a block then parses with its deepest levels
 * forgotten, instead of taking the process down.
 */

#include <string.h>

#include "tree_sitter/parser.h"

unsigned tree_sitter_yaml_external_scanner_serialize_unbounded(void* payload, char* buffer);

/* The fixed part: row, column and the three implicit-key fields. */
enum { HEADER_SIZE = 10, ENTRY_SIZE = 4 };

unsigned tree_sitter_yaml_external_scanner_serialize(void* payload, char* buffer) {
  char roomy[2 * TREE_SITTER_SERIALIZATION_BUFFER_SIZE];
  unsigned size = tree_sitter_yaml_external_scanner_serialize_unbounded(payload, roomy);
  if (size > TREE_SITTER_SERIALIZATION_BUFFER_SIZE) {
    size = HEADER_SIZE + (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - HEADER_SIZE) / ENTRY_SIZE * ENTRY_SIZE;
  }
  memcpy(buffer, roomy, size);
  return size;
}
