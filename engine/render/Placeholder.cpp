// Placeholder so the layer has a translation unit until its first source lands.
