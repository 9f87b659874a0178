// TexCoord.fx: no standard definition uses a function of this library; the
// engine loads the file all the same, so it exists and is empty.
