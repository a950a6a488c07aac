// Defines a single global integer, set to zero, and nothing else.
int vantorelleGamePlaceholder = 0;
