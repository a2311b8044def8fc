#pragma once
// The AVX2 loops that the AVX-512 target runs too.

#include "engine/KernelTable.h"

#if defined(__x86_64__)

namespace kernels::avx2 {

std::size_t CountOutside(const OutsideTables& t, const char* in, std::size_t n, std::size_t& count,
                         std::size_t& first);
std::size_t Utf8ToCp1250(const char* in, std::size_t n, char* out, std::size_t& written);
std::size_t Cp1250ToUtf8(const char* in, std::size_t n, char* out, std::size_t& written);

} // namespace kernels::avx2

#endif
