#pragma once
// Marks a hot loop function to be built twice, for the x86-64 baseline and for CPUs with
// AVX2 and FMA (x86-64-v3); the loader picks the one the CPU runs. The program stays one
// portable binary and still uses the wide vectors where they exist. Elsewhere (other
// CPUs, or systems without the loader's indirect functions) it marks nothing.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VEMORA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VEMORA_VECTOR_CLONES
#endif
