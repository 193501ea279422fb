// The migration steps and their two tables land here.
