/*
 * Builds the outside-alphabet tables once from a position table, then counts with them.
 */
#include "cli/Outside.h"

OutsideFinder::OutsideFinder(const PositionTable& positions)
    : tables_(OutsideTablesOf(positions)) {}

std::size_t OutsideFinder::Count(std::string_view text, std::size_t& first) const {
    return CountOutside(tables_, text, first);
}
