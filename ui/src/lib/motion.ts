// The springs the pages animate with.

const spring = (stiffness: number, damping: number, mass: number) =>
  ({ type: "spring", stiffness, damping, mass }) as const;

export const pressSpring = spring(700, 38, 0.6);
export const dialogSpring = spring(320, 30, 1);
export const layoutSpring = spring(400, 32, 0.9);
export const overlaySpring = spring(520, 28, 0.8);
export const highlightSpring = spring(550, 40, 0.7);
