// The geometric object kinds: each kind's module registers its rows of the
// kind, relation, image-class and path-class tables when the engine starts
// (engine/core/kinds.h tells what each table holds).
#pragma once

// Registers every object kind and relation the engine has.  Called once at
// engine start (and by tests that build real objects); calling it again
// registers the same procedures again.
void Objects_RegisterAll();
