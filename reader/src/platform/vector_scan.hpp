#pragma once
// Whether the byte scans of the platform layers search sixteen-byte SSE2
// blocks: where the target has SSE2, unless the build asks for the scalar
// scans alone (meson -Dvector_scans=false), as one CI tree does so that the
// scalar forms, the only ones on other targets, stay tested.  Every scan has
// both forms and both give the same answers.

#if !defined(LORVANE_VECTOR_SCANS)
#define LORVANE_VECTOR_SCANS 1
#endif

#if LORVANE_VECTOR_SCANS && defined(__SSE2__)
#define LORVANE_SSE2 1
#include <emmintrin.h>
#else
#define LORVANE_SSE2 0
#endif
