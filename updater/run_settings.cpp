// The updater stages land here.
