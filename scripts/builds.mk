# Builds the CMake build directories named as goals from one pool of parallel
# jobs (make's jobserver): make -j 8 -f scripts/builds.mk build build-sanitize
# builds both as one 8-job build would. TARGETS="..." builds only those targets
# in each directory.
.PHONY: $(MAKECMDGOALS)
$(MAKECMDGOALS):
	+@$(MAKE) --no-print-directory -C $@ $(TARGETS)
