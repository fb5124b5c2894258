// Keeps the support library buildable before it has sources of its own.
