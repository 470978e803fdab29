/*
 * Copies text into fixed-size fields, so that a 16-byte field takes at most 15 characters and its
 * NUL.
 */
#include "link/text_field.h"

int CopyTextField(char* field, int fieldSize, const char* text, int length) {
  if (field == nullptr || fieldSize <= 0) {
    return 0;
  }
  int count = 0;
  if (text != nullptr) {
    while (count < length && count < fieldSize - 1 && text[count] != '\0') {
      field[count] = text[count];
      ++count;
    }
  }
  field[count] = '\0';
  return count;
}
