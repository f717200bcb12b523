/* outside_program_standin.c - Stands in for a model's vopapertoolcups in the
 * benchmarks: it accepts whatever it is told and succeeds at once, so that
 * the label tool's figures hold only the cost of starting it. */

int main(void) { return 0; }
