// The glue of a nibble-blocks family (nibble_blocks.h), one body for every
// instruction-set source that has one: stamped into an unnamed namespace of
// the source, after it defines
//   NIBBLE_GLUE_TARGET   the attribute every function carries: its target
//                        (KERNEL_TARGET("avx")), or nothing for the baseline
//   NIBBLE_GLUE_CHECK    its test of four integers (acceptedLanes)
//   NIBBLE_GLUE_COPY     its copy of one nibble pattern (copy)
//   NIBBLE_GLUE_KERNEL   the name of the family's kernel template, whose
//                        helpers are named after it (...ForN, ...ForAnyN,
//                        ...One, ...Few)
// which are undefined again at the end. No include guard: each source
// stamps it once.
//
// N = 2 to 31: four integers to a block, tested together and written as N
// nibble patterns: a kernel made for each N up to 8, where a block's fixed
// cost counts most, and one block loop for every N above (a loop for each
// would add a fifth to the module's size, for a fifth of the speed). What
// the blocks leave, and a call of fewer than four integers, go one at a
// time: made for each N up to 8, and above by one function that writes one
// integer without a loop, so that a call of one (W = 1) sets no loop up.
// Not forced inline: the block loop is nibble_blocks.h's shared, untargeted
// kernel, inlined once into each function here.
#if !defined(NIBBLE_GLUE_CHECK) || !defined(NIBBLE_GLUE_COPY) || !defined(NIBBLE_GLUE_KERNEL) || \
    !defined(NIBBLE_GLUE_TARGET)
#error "define NIBBLE_GLUE_TARGET, NIBBLE_GLUE_CHECK, NIBBLE_GLUE_COPY and NIBBLE_GLUE_KERNEL before stamping the glue"
#endif

#define NIBBLE_GLUE_PASTE(a, b) a##b
#define NIBBLE_GLUE_NAMED(a, b) NIBBLE_GLUE_PASTE(a, b)
#define NIBBLE_GLUE_HELPER(suffix) NIBBLE_GLUE_NAMED(NIBBLE_GLUE_KERNEL, suffix)

template <int N>
NIBBLE_GLUE_TARGET std::ptrdiff_t NIBBLE_GLUE_KERNEL(const double* in, std::ptrdiff_t count, double* out);

// The block loop made for each N up to 8, and one for every N above.
template <int N>
NIBBLE_GLUE_TARGET __attribute__((noinline)) std::ptrdiff_t NIBBLE_GLUE_HELPER(ForN)(const double* in,
                                                                                     std::ptrdiff_t count,
                                                                                     double* out) {
    return nibbleBlocksKernel<NIBBLE_GLUE_CHECK, NIBBLE_GLUE_COPY>(in, count, out, std::integral_constant<int, N>{},
                                                                   NIBBLE_GLUE_KERNEL<N>);
}
NIBBLE_GLUE_TARGET __attribute__((noinline)) std::ptrdiff_t NIBBLE_GLUE_HELPER(ForAnyN)(const double* in,
                                                                                        std::ptrdiff_t count,
                                                                                        double* out, int numBits,
                                                                                        Kernel finish) {
    return nibbleBlocksKernel<NIBBLE_GLUE_CHECK, NIBBLE_GLUE_COPY>(in, count, out, numBits, finish);
}

// One integer, for every N above 8: 1 when it was accepted and written, 0
// when not. No loop, so that a call of one (W = 1) sets none up.
NIBBLE_GLUE_TARGET __attribute__((noinline)) std::ptrdiff_t NIBBLE_GLUE_HELPER(One)(const double* in, double* out,
                                                                                    int numBits) {
    return writeIntegerByNibbles<NIBBLE_GLUE_COPY>(in, out, maxIntegerForBits(numBits), numBits) ? 1 : 0;
}
NIBBLE_GLUE_TARGET __attribute__((noinline)) std::ptrdiff_t NIBBLE_GLUE_HELPER(Few)(const double* in,
                                                                                    std::ptrdiff_t count, double* out,
                                                                                    int numBits) {
    std::ptrdiff_t i = 0;
    while (i < count && NIBBLE_GLUE_HELPER(One)(in + i, out + i * numBits, numBits) != 0) ++i;
    return i;
}

// Four integers or more go to the block loop; fewer, and what the block loop
// leaves, one at a time.
template <int N>
NIBBLE_GLUE_TARGET __attribute__((noinline)) std::ptrdiff_t NIBBLE_GLUE_KERNEL(const double* in, std::ptrdiff_t count,
                                                                               double* out) {
    if constexpr (N <= 8) {
        if (count >= 4) return NIBBLE_GLUE_HELPER(ForN)<N>(in, count, out);
        return integersToBitsByNibblesOneAtATime<NIBBLE_GLUE_COPY>(in, count, out, N);
    } else {
        if (count >= 4) return NIBBLE_GLUE_HELPER(ForAnyN)(in, count, out, N, NIBBLE_GLUE_KERNEL<N>);
        return count == 1 ? NIBBLE_GLUE_HELPER(One)(in, out, N) : NIBBLE_GLUE_HELPER(Few)(in, count, out, N);
    }
}

#undef NIBBLE_GLUE_HELPER
#undef NIBBLE_GLUE_NAMED
#undef NIBBLE_GLUE_PASTE
#undef NIBBLE_GLUE_KERNEL
#undef NIBBLE_GLUE_COPY
#undef NIBBLE_GLUE_CHECK
#undef NIBBLE_GLUE_TARGET
