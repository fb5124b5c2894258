// Keeps a folder library buildable before it has sources of its own.
