// The colour tokens, for the page checks that look at colours.
import '../skin/tokens.css';
