// Defines a single global integer that starts at zero.
int vantorelleGamePlaceholder = 0;
