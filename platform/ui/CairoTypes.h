#pragma once

// cairo's context and surface by name, for headers that pass them along without drawing: their
// includers need not see <cairo.h>, which stays in the corner that draws.
typedef struct _cairo cairo_t;                  // NOLINT(bugprone-reserved-identifier): the library's own tag
typedef struct _cairo_surface cairo_surface_t;  // NOLINT(bugprone-reserved-identifier): the library's own tag
