# Builds from one pool of parallel jobs (make's jobserver), each goal in a
# make of its own, started in the order given. A goal is either a CMake build
# directory, whose targets it builds (all, or those in TARGETS="..."), or one
# object file of a directory, DIR@OBJECT, built by the rule CMake writes for
# each object into the Makefile of its directory:
#   make -j 8 -f scripts/builds.mk build-sanitize/tests@cpp/test_ops.cpp.o \
#       build@tensor/Tensor.cpp.o build-sanitize build
# A directory's build starts only once the object files named for it are
# built, so that no object is compiled twice at the same time. With
# CHECK=yes, the tests of each directory run as soon as it is built (check in
# scripts/steps.sh).
objects := $(foreach goal,$(MAKECMDGOALS),$(if $(findstring @,$(goal)),$(goal)))
directories := $(filter-out $(objects),$(MAKECMDGOALS))

.PHONY: $(MAKECMDGOALS)
.SECONDEXPANSION:
$(directories): $$(filter $$@/% $$@@%,$(objects))
	+@$(MAKE) --no-print-directory -C $@ $(TARGETS)
	$(if $(CHECK),@. scripts/steps.sh && check $@)

$(objects):
	+@$(MAKE) --no-print-directory -C $(firstword $(subst @, ,$@)) $(word 2,$(subst @, ,$@))
