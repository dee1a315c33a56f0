// Corvan template
Sheet "Demo"
{
  Front /* first side */
  {
    ...............................................
  }
}
