// Writing values of an outside program's result into header fields of the relevés the
// open database already holds: the fields added first when the header table lacks them,
// then the header table locked as a whole file while the values go in, and every relevé not
// found and every value a field refuses listed in the message log.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xbase/dbf_table.h"

namespace importing
{

// One line of the result: the relevé's number and its values by field (as text; a numeric
// field takes the number of the text).
struct HeaderValues {
    long releve = 0;
    std::vector<std::pair<std::string, std::string>> values;
};

// Adds the fields of `wanted` the header table lacks (EXTENDDBASE). False when that failed
// and the user does not go on; a field that cannot be added stops with its message.
bool addHeaderFields(const xbase::DbStruct &wanted);

// Writes the lines under the file lock. `errorPrefix` + field name is logged for a refused
// value, "Releve not found in database" for a number the table lacks. False (after the
// message) when the lock is refused.
bool writeHeaderValues(const std::vector<HeaderValues> &lines, const std::string &errorPrefix);

} // namespace importing
